// Subtree helpers the verbs share.
#include <algorithm>

#include "verbs.h"

namespace plumeo {

// Heading lines are rebuilt along with the levels so that the text agrees with them. The clamp
// would flatten a subtree (levels 5 and 6 with delta 1 both end at 6), so demote, move and wrap
// ask would_overflow first.
void shift_levels(Doc& doc, std::string_view id, int delta) {
  for (const std::string& nid : doc.dfs(id)) {
    if (nid == kRootId) continue;
    Node* n = doc.get_mut(nid);
    n->level = static_cast<uint8_t>(std::clamp(n->level + delta, 1, 6));
    rebuild_heading_line(*n);
  }
}

// Skips the root just as shift_levels does, so both judge the same nodes.
bool would_overflow(const Doc& doc, std::string_view id, int delta) {
  bool out = false;
  doc.walk(id, [&](const Node& n) {
    const int level = n.level + delta;
    if (n.id != kRootId && (level < 1 || level > 6)) out = true;
  });
  return out;
}

bool holds_role_node(const Doc& doc, std::string_view id) {
  bool found = false;
  doc.walk(id, [&](const Node& n) { found = found || n.role.has_value(); });
  return found;
}

// Follows the last child that is present and not aside, level by level; without such a child the
// result is the starting id.
std::string subtree_tail(const Doc& doc, std::string_view id) {
  std::string cur(id);
  // Bounded by the node count, in case child lists loop.
  for (size_t steps = 0; steps < doc.size(); ++steps) {
    const Node* n = doc.get(cur);
    if (!n) break;
    const auto last = std::find_if(n->children.rbegin(), n->children.rend(), [&](const std::string& c) {
      const Node* child = doc.get(c);
      return child && !child->aside;
    });
    if (last == n->children.rend()) break;
    cur = *last;
  }
  return cur;
}

RoleHomes role_homes(const Doc& doc) {
  RoleHomes homes;
  doc.for_each([&](const Node& n) {
    if (n.role) homes.emplace_back(n.id, n.parent.value_or(""));
  });
  // Sorting makes the result independent of the visiting order.
  std::sort(homes.begin(), homes.end());
  return homes;
}

}  // namespace plumeo
