// The document tree: one root ("root") and a section node per heading, each
// addressed by id. Every other module walks and changes the tree through the
// few operations here. Nodes are shared between copies of a Doc until one of
// them is changed, so keeping many versions of a large tree stays cheap.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/pmap.h"
#include "util/result.h"
#include "util/text.h"

namespace plumeo {

inline constexpr std::string_view kRootId = "root";

enum class NodeRole { Inbox, Grave };
enum class NodeStatus { Done, Fix };
enum class RenderMode { Heading, Flat, Silent };

// Text forms: the JSON value ("inbox"), also the annotation token's value.
std::string_view to_text(NodeRole r);
std::string_view to_text(NodeStatus s);
std::string_view to_text(RenderMode m);
// "Inbox" or "Grave", as messages name a role.
std::string_view debug_name(NodeRole r);

struct Node {
  std::string id;
  uint8_t level = 0;
  std::string title;
  Text body;
  bool aside = false;
  std::optional<NodeRole> role;
  std::optional<RenderMode> render;
  std::optional<std::string> rel;
  std::optional<std::string> epi;
  std::optional<NodeStatus> status;
  std::vector<std::string> children;
  std::optional<std::string> parent;
  Text heading_line;  // verbatim, ending included; empty for the root

  bool operator==(const Node&) const = default;
};

// The node's JSON form: keys in declaration order; "role", "rel", "epi",
// "status" and "parent" omitted when absent; "render" always, null if absent.
// `with_body` false leaves the body empty: an outline sent ahead of the text.
nlohmann::ordered_json node_json(const Node& n, bool with_body = true);

// Where the aside verb took a section from when the canonical order put it
// behind its siblings: its parent's children before and after.
struct AsidePlace {
  std::string parent;
  std::vector<std::string> before, after;
};
using AsidePlaces = std::map<std::string, AsidePlace, std::less<>>;

class Doc {
 public:
  bool rewritten = false;       // the reader changed the text it read
  bool had_bom = false;         // the file began with a UTF-8 byte order mark
  bool roles_repaired = false;  // role repair changed at least one node
  // By section id, so that turning aside off can put a section back where it
  // stood. In memory only (the file has no place for it; a reload forgets
  // it); shared between copies like the nodes.
  std::shared_ptr<const AsidePlaces> aside_places;

  const Node* get(std::string_view id) const { return nodes_.find(id); }
  // The node for change; copied first if another Doc shares it.
  Node* get_mut(std::string_view id) { return nodes_.find_mut(id); }
  // Shared handle to a node, for moving unchanged nodes between versions.
  std::shared_ptr<const Node> get_shared(std::string_view id) const { return nodes_.find_ptr(id); }
  void put(Node n) { nodes_.set(std::make_shared<const Node>(std::move(n))); }
  void put_shared(std::shared_ptr<const Node> n) { nodes_.set(std::move(n)); }
  bool erase(std::string_view id) { return nodes_.erase(id); }
  size_t size() const { return nodes_.size(); }
  // Every node, in no particular order.
  template <class F>
  void for_each(F&& f) const {
    nodes_.for_each([&](const std::shared_ptr<const Node>& n) { f(*n); });
  }

  // This version of the tree (PersistentMap::identity).
  std::shared_ptr<const void> identity() const { return nodes_.identity(); }
  // Calls f(old, now) for each node that differs from `before`'s; old is
  // null for a node added, now for a node removed. Costs what changed
  // between two versions that share their unchanged nodes.
  template <class F>
  void diff(const Doc& before, F&& f) const {
    nodes_.diff(before.nodes_, f);
  }

  // Pre-order walk from `start`, children in listed order, calling f(node).
  // Ids that name no node are skipped with their subtrees. The walk visits at
  // most size() nodes, so corrupted child lists cannot make it loop.
  void walk(std::string_view start, const std::function<void(const Node&)>& f) const;
  std::vector<std::string> dfs(std::string_view start) const;
  // (parent id, index among the parent's children).
  std::optional<std::pair<std::string, size_t>> position(std::string_view id) const;
  bool is_in_subtree(std::string_view id, std::string_view top) const;
  std::string spec_root() const;
  // Done, or the first violated invariant as the error.
  Status check_invariants() const;

 private:
  PersistentMap<Node> nodes_;
};

// Rebuilds the heading line from the node's fields, keeping its line ending.
void rebuild_heading_line(Node& n);

// The annotation flags as written after the id: " aside role=inbox …".
std::string annotation_suffix(const Node& n);

// A new section node with an empty body; the level is clamped to 1..6.
Node fresh_node(std::string id, int level, std::string title, std::string parent);

}  // namespace plumeo
