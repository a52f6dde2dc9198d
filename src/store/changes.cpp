#include "store/changes.h"

#include <string_view>
#include <unordered_map>

#include "edges.h"
#include "util/utf8.h"

namespace plumeo::store {
namespace {

struct NodeChanges {
  std::vector<const Node*> changed;
  std::vector<std::string> removed;
  std::vector<std::pair<const Node*, const Node*>> bodies;  // (before, after) of each changed body
  bool structure = false;
  bool ids = false;  // a node was added or removed
};

// The trie walk skips whatever the two versions share, so this costs what
// changed since the base, not what the tree holds.
NodeChanges diff_nodes(const Doc& before, const Doc& after) {
  NodeChanges d;
  after.diff(before, [&](const Node* old, const Node* now) {
    if (!old || !now) {
      if (now) d.changed.push_back(now);
      else d.removed.push_back(old->id);
      d.structure = d.ids = true;
      return;
    }
    if (old->children != now->children || old->parent != now->parent) d.structure = true;
    if (!(old->body == now->body)) d.bodies.emplace_back(old, now);
    if (!(*old == *now)) d.changed.push_back(now);
  });
  return d;
}

// Edges of one source are contiguous: the scan visits each node once.
using Groups = std::unordered_map<std::string_view, std::pair<size_t, size_t>>;

Groups by_source(const std::vector<Edge>& edges) {
  Groups groups;
  for (size_t i = 0; i < edges.size(); ++i) {
    auto [it, fresh] = groups.try_emplace(edges[i].from, i, i + 1);
    if (!fresh) it->second.second = i + 1;
  }
  return groups;
}

bool same_range(const std::vector<Edge>& a, std::pair<size_t, size_t> ra, const std::vector<Edge>& b,
                std::pair<size_t, size_t> rb) {
  return ra.second - ra.first == rb.second - rb.first &&
         std::equal(a.begin() + static_cast<long>(ra.first), a.begin() + static_cast<long>(ra.second),
                    b.begin() + static_cast<long>(rb.first));
}

void add_source(Json& out, std::string_view id, const Edge* first, const Edge* last) {
  out["edgeFrom"].push_back(id);
  for (; first != last; ++first) out["edges"].push_back(edge_json(*first));
}

// Adding or removing a node can turn any link dangling or back: both trees
// are scanned whole and compared source by source.
void diff_all_edges(const Doc& before, const Doc& after, LinkCache& links, Json& out) {
  const std::vector<Edge> old_edges = scan(before, links), now = scan(after, links);
  const Groups old_groups = by_source(old_edges), new_groups = by_source(now);
  for (const auto& [id, range] : new_groups) {
    auto old = old_groups.find(id);
    if (old != old_groups.end() && same_range(old_edges, old->second, now, range)) continue;
    add_source(out, id, now.data() + range.first, now.data() + range.second);
  }
  for (const auto& [id, range] : old_groups)
    if (!new_groups.contains(id) && after.get(id)) add_source(out, id, nullptr, nullptr);
}

// With the same nodes on both sides every link resolves as it did, so only
// the changed bodies can have changed edges.
void diff_body_edges(const Doc& before, const Doc& after, const NodeChanges& d, LinkCache& links, Json& out) {
  for (const auto& [old, now] : d.bodies) {
    const std::vector<Edge> was = node_edges(before, *old), is = node_edges(after, *now, links);
    if (was != is) add_source(out, now->id, is.data(), is.data() + is.size());
  }
}

}  // namespace

const SentRevision* find_sent(const OpenDoc& open, uint64_t rev) {
  for (const SentRevision& s : caches(open).sent)
    if (s.rev == rev) return &s;
  return nullptr;
}

DocCaches& caches(const OpenDoc& open) {
  if (!open.caches) open.caches = std::make_shared<DocCaches>();
  return *open.caches;
}

TreeFacts& facts(const OpenDoc& open) {
  TreeFacts& f = caches(open).facts;
  std::shared_ptr<const void> tree = open.doc.identity();
  if (f.tree != tree) f = TreeFacts{std::move(tree), std::nullopt, std::nullopt};
  return f;
}

void remember_sent(const OpenDoc& open, uint64_t rev, std::vector<const Node*> outline) {
  std::deque<SentRevision>& sent = caches(open).sent;
  sent.push_back(SentRevision{rev, open.doc, std::move(outline)});
  if (sent.size() > kSentLimit) sent.pop_front();
}

Json make_answer(const OpenDoc& open, std::optional<uint64_t> base) {
  const SentRevision* held = base ? find_sent(open, *base) : nullptr;
  if (!held) return make_snapshot(open);
  const uint64_t rev = next_rev();
  Json s;
  s["path"] = lossy_utf8(open.path);
  s["rootId"] = kRootId;
  s["epoch"] = open.epoch;
  s["rev"] = rev;
  s["dirty"] = open.dirty;
  s["base"] = held->rev;
  const NodeChanges d = diff_nodes(held->doc, open.doc);
  Json& nodes = s["nodes"] = Json::array();
  for (const Node* n : d.changed) nodes.push_back(node_json(*n));
  s["removed"] = d.removed;
  s["structure"] = d.structure;
  s["edgeFrom"] = Json::array();
  s["edges"] = Json::array();
  LinkCache& links = caches(open).links;
  if (d.ids) diff_all_edges(held->doc, open.doc, links, s);
  else diff_body_edges(held->doc, open.doc, d, links, s);
  remember_sent(open, rev);
  return s;
}

}  // namespace plumeo::store
