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
  bool structure = false;
};

// Nodes that a change shares with its base are the same objects, so most of
// the tree is passed over by one pointer comparison each.
NodeChanges diff_nodes(const Doc& before, const Doc& after) {
  NodeChanges d;
  size_t added = 0;
  after.for_each([&](const Node& n) {
    const Node* old = before.get(n.id);
    if (old == &n) return;
    if (!old) {
      ++added;
      d.changed.push_back(&n);
      d.structure = true;
      return;
    }
    if (old->children != n.children || old->parent != n.parent) d.structure = true;
    if (!(*old == n)) d.changed.push_back(&n);
  });
  if (before.size() + added != after.size()) {
    before.for_each([&](const Node& n) {
      if (!after.get(n.id)) d.removed.push_back(n.id);
    });
    d.structure = true;
  }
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

// Sources still in the tree whose outgoing edges differ, with their edges.
void diff_edges(const Doc& after, const std::vector<Edge>& before, const std::vector<Edge>& now, Json& out) {
  const Groups old_groups = by_source(before), new_groups = by_source(now);
  Json& from = out["edgeFrom"] = Json::array();
  Json& edges = out["edges"] = Json::array();
  for (const auto& [id, range] : new_groups) {
    auto old = old_groups.find(id);
    if (old != old_groups.end() && same_range(before, old->second, now, range)) continue;
    from.push_back(id);
    for (size_t i = range.first; i < range.second; ++i) edges.push_back(edge_json(now[i]));
  }
  for (const auto& [id, range] : old_groups)
    if (!new_groups.contains(id) && after.get(id)) from.push_back(id);
}

const SentRevision* find_sent(const OpenDoc& open, uint64_t rev) {
  for (const SentRevision& s : caches(open).sent)
    if (s.rev == rev) return &s;
  return nullptr;
}

}  // namespace

DocCaches& caches(const OpenDoc& open) {
  if (!open.caches) open.caches = std::make_shared<DocCaches>();
  return *open.caches;
}

void remember_sent(const OpenDoc& open, uint64_t rev, std::vector<Edge> edges) {
  std::deque<SentRevision>& sent = caches(open).sent;
  sent.push_back(SentRevision{rev, open.doc, std::move(edges)});
  if (sent.size() > kSentLimit) sent.pop_front();
}

Json make_answer(const OpenDoc& open, std::optional<uint64_t> base) {
  const SentRevision* held = base ? find_sent(open, *base) : nullptr;
  if (!held) return make_snapshot(open);
  const uint64_t rev = next_rev();
  std::vector<Edge> edges = scan(open.doc, caches(open).links);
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
  diff_edges(open.doc, held->edges, edges, s);
  remember_sent(open, rev, std::move(edges));
  return s;
}

}  // namespace plumeo::store
