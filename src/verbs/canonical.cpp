// The canonical form: write the tree out and read it back, then keep sharing
// with the input whatever came back unchanged, so a result costs memory in
// proportion to what the verb changed rather than to the document.
#include <algorithm>

#include "parse.h"
#include "verbs.h"
#include "verbs/steps.h"

namespace plumeo {
namespace {

// The children in canonical order: aside children of the smallest child
// level behind all others, each group keeping its order. Nothing when the
// order is already canonical, which is almost always: no list is copied then.
std::optional<std::vector<std::string>> aside_last(const Doc& doc, const Node& n) {
  std::vector<const Node*> kids;
  kids.reserve(n.children.size());
  int min_level = 7;
  for (const std::string& c : n.children) {
    kids.push_back(doc.get(c));
    if (kids.back()) min_level = std::min<int>(min_level, kids.back()->level);
  }
  auto trailing = [&](size_t i) { return kids[i] && kids[i]->aside && kids[i]->level == min_level; };
  size_t first_trailing = 0;
  while (first_trailing < kids.size() && !trailing(first_trailing)) ++first_trailing;
  bool moves = false;
  for (size_t i = first_trailing; i < kids.size() && !moves; ++i) moves = !trailing(i);
  if (!moves) return std::nullopt;

  std::vector<std::string> order;
  order.reserve(kids.size());
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < kids.size(); ++i)
      if (trailing(i) == (pass == 1)) order.push_back(n.children[i]);
  return order;
}

void reorder_aside_children(Doc& doc) {
  std::vector<std::pair<std::string, std::vector<std::string>>> moves;
  doc.for_each([&](const Node& n) {
    if (n.children.size() < 2) return;
    if (auto order = aside_last(doc, n)) moves.emplace_back(n.id, std::move(*order));
  });
  for (auto& [id, order] : moves) doc.get_mut(id)->children = std::move(order);
}

// `fresh` as a change of `base`: starts from base's nodes and replaces only
// those that came back different, reusing base's text buffers where a body or
// heading line is still equal.
Doc share_with(const Doc& base, const Doc& fresh) {
  Doc out = base;
  out.rewritten = fresh.rewritten;
  out.had_bom = fresh.had_bom;
  out.roles_repaired = fresh.roles_repaired;

  size_t kept = 0;
  fresh.for_each([&](const Node& n) {
    const Node* old = base.get(n.id);
    if (old) ++kept;
    if (old && *old == n) return;
    Node changed = n;
    if (old && old->body == n.body) changed.body = old->body;
    if (old && old->heading_line == n.heading_line) changed.heading_line = old->heading_line;
    out.put(std::move(changed));
  });
  // Nodes the re-read did not give back (headings that became text).
  if (kept == base.size()) return out;
  std::vector<std::string> gone;
  base.for_each([&](const Node& n) {
    if (!fresh.get(n.id)) gone.push_back(n.id);
  });
  for (const std::string& id : gone) out.erase(id);
  return out;
}

}  // namespace

namespace verbs {

std::optional<std::vector<std::string>> canonical_children(const Doc& doc, const Node& n) {
  return n.children.size() < 2 ? std::nullopt : aside_last(doc, n);
}

bool in_canonical_order(const Doc& doc) {
  bool ordered = true;
  doc.for_each([&](const Node& n) { ordered = ordered && !canonical_children(doc, n); });
  return ordered;
}

}  // namespace verbs

Doc canonicalize(const Doc& doc, std::string_view root_title) {
  Doc ordered = doc;
  reorder_aside_children(ordered);
  const Doc fresh = parse_inner(serialize(ordered), root_title, /*normalize=*/false);
  return share_with(ordered, fresh);
}

}  // namespace plumeo
