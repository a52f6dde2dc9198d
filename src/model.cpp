/*
 * Walks and checks the document tree, and turns a node's fields into JSON and into its Markdown
 * heading line. Nodes refer to each other by id, so each step looks the id up and may find
 * nothing: the walks and lookups pass over such gaps and stay bounded by the node count, while
 * check_invariants reports them. A heading line is a stored copy of the level, title, id and
 * flags, so it must be rebuilt after any of these changes.
 */
#include "model.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace plumeo {

// Whatever is not Inbox reads as "grave", so a third role would need its own case here, in
// debug_name and in the role slots of check_invariants.
std::string_view to_text(NodeRole r) { return r == NodeRole::Inbox ? "inbox" : "grave"; }
std::string_view debug_name(NodeRole r) { return r == NodeRole::Inbox ? "Inbox" : "Grave"; }
std::string_view to_text(NodeStatus s) { return s == NodeStatus::Done ? "done" : "fix"; }
std::string_view to_text(RenderMode m) {
  switch (m) {
    case RenderMode::Heading: return "heading";
    case RenderMode::Flat: return "flat";
    case RenderMode::Silent: return "silent";
  }
  return "heading";
}

nlohmann::ordered_json node_json(const Node& n, bool with_body) {
  nlohmann::ordered_json j;
  j["id"] = n.id;
  j["level"] = n.level;
  j["title"] = n.title;
  j["body"] = with_body ? n.body.view() : std::string_view();
  j["aside"] = n.aside;
  if (n.role) j["role"] = to_text(*n.role);
  j["render"] = n.render ? nlohmann::ordered_json(to_text(*n.render)) : nlohmann::ordered_json();
  if (n.rel) j["rel"] = *n.rel;
  if (n.epi) j["epi"] = *n.epi;
  if (n.status) j["status"] = to_text(*n.status);
  j["children"] = n.children;
  if (n.parent) j["parent"] = *n.parent;
  return j;
}

void Doc::walk(std::string_view start, const std::function<void(const Node&)>& f) const {
  const Node* first = get(start);
  if (!first) return;
  // Stack of (node, next child index).
  std::vector<std::pair<const Node*, size_t>> stack{{first, 0}};
  // Counts calls of f, the start included. With two nodes that list each other, both are visited
  // once and the budget is 0, which ends the walk.
  size_t budget = size();
  f(*first);
  --budget;
  while (!stack.empty() && budget > 0) {
    auto& [node, next] = stack.back();
    if (next == node->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the push below: emplace_back may reallocate the stack, after which
    // node and next must not be used.
    const Node* child = get(node->children[next++]);
    if (!child) continue;
    f(*child);
    --budget;
    stack.emplace_back(child, 0);
  }
}

std::vector<std::string> Doc::dfs(std::string_view start) const {
  std::vector<std::string> ids;
  walk(start, [&](const Node& n) { ids.push_back(n.id); });
  return ids;
}

std::optional<std::pair<std::string, size_t>> Doc::position(std::string_view id) const {
  const Node* n = get(id);
  if (!n || !n->parent) return std::nullopt;
  const Node* p = get(*n->parent);
  if (!p) return std::nullopt;
  // A parent that does not list the id gives nothing, the same as a missing parent.
  for (size_t i = 0; i < p->children.size(); ++i)
    if (p->children[i] == id) return std::pair{p->id, i};
  return std::nullopt;
}

bool Doc::is_in_subtree(std::string_view id, std::string_view top) const {
  // The walk up is bounded by the node count, in case parent links loop.
  std::string_view cur = id;
  for (size_t steps = 0; steps <= size(); ++steps) {
    // Compared before the lookup, so a node counts as inside its own subtree.
    if (cur == top) return true;
    const Node* n = get(cur);
    if (!n || !n->parent) return false;
    cur = *n->parent;
  }
  return false;
}

std::string Doc::spec_root() const {
  const Node* root = get(kRootId);
  if (!root) {
    std::fputs("doc always has a root\n", stderr);
    std::abort();
  }
  // A lone level 1 section stands for the whole document; with two of them, or a lone one at level
  // 2, the answer is the root itself.
  if (root->children.size() == 1) {
    const Node* only = get(root->children[0]);
    if (only && only->level == 1) return only->id;
  }
  return std::string(kRootId);
}

Status Doc::check_invariants() const {
  const Node* root = get(kRootId);
  if (!root) return Err{"missing root"};
  if (root->parent) return Err{"root must not have a parent"};

  // Distinct nodes in walk order; a node listed twice is walked once.
  std::vector<const Node*> order;
  std::unordered_set<const Node*> seen;
  order.reserve(size());
  std::vector<const Node*> stack{root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) continue;
    order.push_back(n);
    // Pushed in reverse so that children are popped in listed order. Ids that name no node are
    // passed over here and reported by the link check below.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
      if (const Node* c = get(*it)) stack.push_back(c);
  }
  // Every stored node must be reachable from the root: five nodes with one orphan give "4
  // reachable of 5 nodes".
  if (order.size() != size())
    return Err{"spine not a tree: " + std::to_string(order.size()) + " reachable of " + std::to_string(size()) +
               " nodes"};

  for (const Node* n : order) {
    for (const std::string& cid : n->children) {
      const Node* c = get(cid);
      if (!c) return Err{"dangling child id"};
      // A node has one parent link, so a child listed under two parents fails for one of them. The
      // root has none, so listing it as a child fails too.
      if (c->parent != n->id) return Err{"parent link broken for " + cid};
    }
  }
  bool seen_role[2] = {false, false};
  for (const Node* n : order) {
    if (!n->role) continue;
    if (!n->aside) return Err{"role node " + n->id + " is not aside"};
    // Slot 0 is Inbox, slot 1 Grave; each role may occur once in a document.
    bool& s = seen_role[*n->role == NodeRole::Inbox ? 0 : 1];
    if (s) return Err{"duplicate role " + std::string(debug_name(*n->role))};
    s = true;
  }
  return {};
}

// Each token brings its own leading space, so the result joins straight onto the id and is empty
// for a node without flags.
std::string annotation_suffix(const Node& n) {
  std::string s;
  if (n.aside) s += " aside";
  if (n.role) s.append(" role=").append(to_text(*n.role));
  if (n.render) s.append(" render=").append(to_text(*n.render));
  if (n.rel) s.append(" rel=").append(*n.rel);
  if (n.epi) s.append(" epi=").append(*n.epi);
  if (n.status) s.append(" st=").append(to_text(*n.status));
  return s;
}

void rebuild_heading_line(Node& n) {
  if (n.id == kRootId) {
    n.heading_line = Text();
    return;
  }
  const std::string_view old = n.heading_line.view();
  std::string_view ending = "\n";
  // Tested first because a line ending in "\r\n" also ends in "\n". A non-empty line with no
  // newline, as at the end of a file, stays without one; an empty old line gets "\n".
  if (old.ends_with("\r\n")) ending = "\r\n";
  else if (!old.empty() && !old.ends_with('\n')) ending = "";

  // Level 2, title "Intro", id "a1" and aside give "## Intro" and then a comment holding "vx:a1
  // aside".
  std::string line(n.level, '#');
  line.append(" ").append(n.title).append(" <!-- vx:").append(n.id);
  line.append(annotation_suffix(n)).append(" -->").append(ending);
  n.heading_line = Text(std::move(line));
}

Node fresh_node(std::string id, int level, std::string title, std::string parent) {
  Node n;
  n.id = std::move(id);
  // Clamped while still an int: 300 becomes 6, where narrowing first would make it 44.
  n.level = static_cast<uint8_t>(level < 1 ? 1 : level > 6 ? 6 : level);
  n.title = std::move(title);
  n.parent = std::move(parent);
  rebuild_heading_line(n);
  // The node is in no Doc yet: the caller has to put it there and add its id to the parent's
  // children, or check_invariants fails.
  return n;
}

}  // namespace plumeo
