// Changes without the whole re-read: when what changed provably reads back
// as itself (a body, a heading line, a moved subtree's headings and the
// bodies it now follows or precedes), the change in place is what the
// canonical re-read would give, at the cost of reading that instead of the
// document.
#include <algorithm>

#include "parse.h"
#include "verbs.h"
#include "verbs/steps.h"

namespace plumeo {
namespace {

std::string_view without_ending(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The node whose heading follows id's section in the written file, if any:
// its first child, else the next sibling of it or of its nearest ancestor.
const Node* next_in_walk(const Doc& doc, const Node& n) {
  for (const std::string& c : n.children)
    if (const Node* child = doc.get(c)) return child;
  for (const Node* cur = &n; cur->parent;) {
    const Node* parent = doc.get(*cur->parent);
    if (!parent) return nullptr;
    bool after = false;
    for (const std::string& s : parent->children) {
      if (after)
        if (const Node* sibling = doc.get(s)) return sibling;
      after = after || s == cur->id;
    }
    cur = parent;
  }
  return nullptr;
}

// The reader, started at id's heading line, sees that heading, no other in
// the body, and the next heading where it stands.
bool reads_back(std::string_view heading, std::string_view body, const Node* next) {
  FenceTracker tracker(/*has_front_matter=*/false);
  if (tracker.feed(without_ending(heading))) return false;
  bool heading_inside = false;
  for_each_line(body, [&](Line l) {
    if (!tracker.feed(l.content) && atx_level(l.content) > 0) heading_inside = true;
  });
  if (heading_inside) return false;
  return !next || !tracker.feed(without_ending(next->heading_line.view()));
}

// Every field the reader gives a heading line: the node compared whole,
// apart from its place in the tree and its body.
bool same_heading(const Node& read, const Node& n) {
  Node placed = read;
  placed.children = n.children;
  placed.parent = n.parent;
  placed.body = n.body;
  return placed == n;
}

// n's heading line, read alone, gives back exactly n's heading.
bool heading_reads_alone(const Node& n, std::string_view root_title) {
  if (n.id == kRootId || !n.heading_line.view().ends_with('\n')) return false;
  const Doc alone = parse_inner(n.heading_line.view(), root_title, /*normalize=*/false);
  const Node* root = alone.get(kRootId);
  if (alone.size() != 2 || !root || root->children.size() != 1 || !root->body.empty() || alone.rewritten ||
      alone.roles_repaired)
    return false;
  const Node* read = alone.get(root->children.front());
  return read && read->body.empty() && same_heading(*read, n);
}

// The last section of n's subtree in the written file.
const Node* last_in_walk(const Doc& doc, const Node* n) {
  for (size_t steps = 0; n && !n->children.empty() && steps < doc.size(); ++steps) n = doc.get(n->children.back());
  return n;
}

// The section whose heading comes right before n's in the written file.
const Node* prev_in_walk(const Doc& doc, const Node& n) {
  const Node* parent = n.parent ? doc.get(*n.parent) : nullptr;
  if (!parent) return nullptr;
  const auto it = std::find(parent->children.begin(), parent->children.end(), n.id);
  if (it == parent->children.end()) return nullptr;
  return it == parent->children.begin() ? parent : last_in_walk(doc, doc.get(*std::prev(it)));
}

// Section n, now followed by whatever heading follows it in doc, still reads
// as it did: its body ends its last line, holds no heading and leaves no
// block open over the next heading.
bool seam_holds(const Doc& doc, const Node* n) {
  if (!n || n->id == kRootId || !n->heading_line.view().ends_with('\n')) return false;
  const Node* next = next_in_walk(doc, *n);
  if (next && !n->body.empty() && !n->body.view().ends_with('\n')) return false;
  return reads_back(n->heading_line.view(), n->body.view(), next);
}

Doc settled_copy(const Doc& doc) {
  Doc out = doc;
  out.rewritten = false;
  out.roles_repaired = false;
  return out;
}

}  // namespace

bool heading_only(VerbKind kind) {
  return kind == VerbKind::Rename || kind == VerbKind::Rel || kind == VerbKind::Epi || kind == VerbKind::Status;
}

// A heading line is one line: it opens no block that could reach the next,
// and in a canonical tree no block is open where it stands. If it reads back
// alone as the node's heading, the whole re-read would read it so too.
std::optional<Doc> reheaded_in_place(const Doc& changed, std::string_view id, std::string_view root_title) {
  const Node* n = changed.get(id);
  if (!n || !heading_reads_alone(*n, root_title)) return std::nullopt;
  return settled_copy(changed);
}

// A moved subtree keeps its inner order and its levels relative to each
// other; at its new place it is the last child, or the last before the aside
// group, at the level of the previous last child, so in a canonical tree the
// reader attaches it there. What is left to prove: its heading lines read
// alone as themselves, the old parent's children still stand in canonical
// order, and each of the three sections whose next heading changed (before
// its old place, before its new place, its own last) still reads as it did.
std::optional<Doc> moved_in_place(const Doc& before, const Doc& changed, std::string_view id,
                                  std::string_view root_title) {
  const Node* was = before.get(id);
  const Node* now = changed.get(id);
  if (!was || !now || !was->parent || !now->parent) return std::nullopt;
  const std::string parent = *now->parent;
  const Node* old_parent = changed.get(*was->parent);
  if (!old_parent || (old_parent->id != parent && verbs::canonical_children(changed, *old_parent)))
    return std::nullopt;
  Doc out = settled_copy(changed);
  // Behind an aside group the re-read would find it before the group.
  if (const Node* p = out.get(parent))
    if (auto order = verbs::canonical_children(out, *p)) out.get_mut(parent)->children = std::move(*order);
  for (const std::string& d : out.dfs(id)) {
    const Node* moved = out.get(d);
    if (!moved || !heading_reads_alone(*moved, root_title)) return std::nullopt;
  }
  const Node* n = out.get(id);
  const Node* old_prev = prev_in_walk(before, *was);
  if (!n || !old_prev || !seam_holds(out, out.get(old_prev->id)) || !seam_holds(out, prev_in_walk(out, *n)) ||
      !seam_holds(out, last_in_walk(out, n)))
    return std::nullopt;
  return out;
}

std::optional<Doc> replace_body(const Doc& doc, std::string_view id, std::string_view body, bool ordered) {
  const Node* n = doc.get(id);
  if (!n || id == kRootId || !n->heading_line.view().ends_with('\n')) return std::nullopt;
  const Node* next = next_in_walk(doc, *n);
  // The writer puts a line feed between a body and the next heading, and the
  // re-read keeps it in the body: typing at a section's end sends none.
  std::string ended;
  if (next && !body.empty() && !body.ends_with('\n')) {
    ended.reserve(body.size() + 1);
    ended.append(body).push_back('\n');
    body = ended;
  }
  if (!reads_back(n->heading_line.view(), body, next)) return std::nullopt;
  // Otherwise the re-read would also move aside sections behind their siblings.
  if (!ordered && !verbs::in_canonical_order(doc)) return std::nullopt;
  Doc out = settled_copy(doc);
  if (n->body != body) out.get_mut(id)->body = Text(body);
  return out;
}

}  // namespace plumeo
