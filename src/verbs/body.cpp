// A body edit without the whole re-read: when the new body provably reads
// back as itself, replacing it in place is what the canonical re-read would
// give, at the cost of reading the body instead of the document.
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

}  // namespace

bool heading_only(VerbKind kind) {
  return kind == VerbKind::Rename || kind == VerbKind::Rel || kind == VerbKind::Epi || kind == VerbKind::Status;
}

// A heading line is one line: it opens no block that could reach the next,
// and in a canonical tree no block is open where it stands. If it reads back
// alone as the node's heading, the whole re-read would read it so too.
std::optional<Doc> reheaded_in_place(const Doc& changed, std::string_view id, std::string_view root_title) {
  const Node* n = changed.get(id);
  if (!n || id == kRootId || !n->heading_line.view().ends_with('\n')) return std::nullopt;
  const Doc alone = parse_inner(n->heading_line.view(), root_title, /*normalize=*/false);
  const Node* root = alone.get(kRootId);
  if (alone.size() != 2 || !root || root->children.size() != 1 || !root->body.empty() || alone.rewritten ||
      alone.roles_repaired)
    return std::nullopt;
  const Node* read = alone.get(root->children.front());
  if (!read || !read->body.empty() || !same_heading(*read, *n)) return std::nullopt;
  Doc out = changed;
  out.rewritten = false;
  out.roles_repaired = false;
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
  Doc out = doc;
  out.rewritten = false;
  out.roles_repaired = false;
  if (n->body != body) out.get_mut(id)->body = Text(body);
  return out;
}

}  // namespace plumeo
