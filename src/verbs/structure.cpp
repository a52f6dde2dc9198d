// The verbs that change the shape of the tree: add, add_before, child,
// promote, demote, move, wrap and delete. They change levels and child lists;
// the canonical re-read then settles where each section really ends up.
#include <algorithm>

#include "util/ulid.h"
#include "verbs/steps.h"

namespace plumeo::verbs {
namespace {

// The level a new last child of `parent` gets: that of its current last
// child, or one below the parent when it has none.
int last_child_level(const Doc& doc, const Node& parent) {
  // The last child decides, even where levels are skipped: under a level 2 parent whose last child
  // is at level 4 the result is 4, and with no children it is 3.
  const Node* last = parent.children.empty() ? nullptr : doc.get(parent.children.back());
  return last ? last->level : parent.level + 1;
}

// Edits only the parent's list. The node and its parent field are untouched, so the caller must
// re-home or erase the node.
void detach(Doc& doc, std::string_view parent, std::string_view id) {
  auto& siblings = doc.get_mut(parent)->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
}

}  // namespace

Refusal add_sibling(Step& s, bool before) {
  if (s.verb.node == kRootId) return Err{"root has no siblings; use child"};
  const auto pos = s.doc.position(s.verb.node);
  if (!pos) return Err{"node has no parent"};
  Node fresh = fresh_node(new_ulid(), s.doc.get(s.verb.node)->level, trimmed_title(s.verb.title), pos->first);
  auto& siblings = s.doc.get_mut(pos->first)->children;
  // pos->second is the target's index: for index 2, before inserts at 2 and after inserts at 3.
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(pos->second + (before ? 0 : 1)), fresh.id);
  // The id is copied before fresh is moved into the tree.
  s.focus = fresh.id;
  s.doc.put(std::move(fresh));
  return {};
}

Refusal add_child(Step& s) {
  const int level = last_child_level(s.doc, *s.doc.get(s.verb.node));
  // A level 6 parent without children would give 7, deeper than a heading can go.
  if (level > 6) return Err{"already at max depth"};
  Node fresh = fresh_node(new_ulid(), level, trimmed_title(s.verb.title), s.verb.node);
  s.doc.get_mut(s.verb.node)->children.push_back(fresh.id);
  s.focus = fresh.id;
  s.doc.put(std::move(fresh));
  return {};
}

// Only levels change here. A level 3 section under a level 2 parent becomes level 2 but stays in
// that parent's list until canonicalize reads the tree again.
Refusal promote(Step& s) {
  if (s.doc.get(s.verb.node)->level <= 1) return Err{"already at top level"};
  shift_levels(s.doc, s.verb.node, -1);
  return {};
}

Refusal demote(Step& s) {
  if (s.doc.get(s.verb.node)->level >= 6) return Err{"already at max depth"};
  // The section may fit while its subtree does not: at level 5 with a level 6 child, that child
  // would reach 7.
  if (would_overflow(s.doc, s.verb.node, 1)) return Err{"this section has subsections too deep to demote"};
  shift_levels(s.doc, s.verb.node, 1);
  return {};
}

// Every refusal comes before the first change, so a refused move leaves the tree as it was.
Refusal move(Step& s) {
  const std::string& id = s.verb.node;
  if (id == kRootId) return Err{"cannot move root"};
  if (!s.role_return && holds_role_node(s.doc, id)) return Err{"vx:role-node-fixed"};
  const Node* parent = s.doc.get(s.verb.parent);
  if (!parent) return Err{"unknown node " + s.verb.parent};
  // Hanging a section below its own descendant would close a loop cut off from the root.
  if (s.doc.is_in_subtree(s.verb.parent, id)) return Err{"cannot move into own subtree"};
  // Taken before the detach. A section at level 5 going behind a last child at level 3 gets -2;
  // one that is already the last child there gets 0.
  const int delta = last_child_level(s.doc, *parent) - s.doc.get(id)->level;
  if (would_overflow(s.doc, id, delta)) return Err{"this section is too deep to fit under that one"};
  const auto pos = s.doc.position(id);
  if (!pos) return Err{"node has no parent"};

  // Must precede the push_back: detach removes every match, so when old and new parent are the
  // same it would also remove the new entry.
  detach(s.doc, pos->first, id);
  s.doc.get_mut(s.verb.parent)->children.push_back(id);
  s.doc.get_mut(id)->parent = s.verb.parent;
  shift_levels(s.doc, id, delta);
  return {};
}

Refusal wrap(Step& s) {
  const std::string& id = s.verb.node;
  if (id == kRootId) return Err{"cannot wrap root"};
  const auto pos = s.doc.position(id);
  if (!pos) return Err{"node has no parent"};
  const int level = s.doc.get(id)->level;
  if (level >= 6) return Err{"subtree too deep to wrap"};
  if (would_overflow(s.doc, id, 1)) return Err{"this section has subsections too deep to wrap"};

  // The wrapper takes the title as typed: a deliberate leading blank is kept.
  Node wrapper = fresh_node(new_ulid(), level, flat_title(s.verb.title), pos->first);
  wrapper.children.push_back(id);
  // The wrapper takes over the section's slot, so the order of the siblings does not change.
  s.doc.get_mut(pos->first)->children[pos->second] = wrapper.id;
  s.doc.get_mut(id)->parent = wrapper.id;
  s.focus = wrapper.id;
  s.doc.put(std::move(wrapper));
  // The wrapper has the section's old level, so the whole subtree goes one deeper: a level 2
  // section becomes level 3 under a level 2 wrapper.
  shift_levels(s.doc, id, 1);
  return {};
}

Refusal remove(Step& s) {
  const std::string& id = s.verb.node;
  if (id == kRootId) return Err{"cannot delete the root"};
  if (holds_role_node(s.doc, id)) return Err{"vx:role-node-fixed"};
  const auto pos = s.doc.position(id);
  if (!pos) return Err{"node has no parent"};

  const std::vector<std::string>& siblings = s.doc.get(pos->first)->children;
  // Focus is chosen while the siblings are still in place: the next one, else the previous, else
  // the parent.
  if (pos->second + 1 < siblings.size()) s.focus = siblings[pos->second + 1];
  else if (pos->second > 0) s.focus = siblings[pos->second - 1];
  else s.focus = pos->first;

  for (const std::string& gone : s.doc.dfs(id)) s.doc.erase(gone);
  // Of the erased ids only this one stood in a surviving node's list, so one detach is enough.
  detach(s.doc, pos->first, id);
  return {};
}

}  // namespace plumeo::verbs
