// The reader's main pass and role repair: file text to a Doc.
#include <deque>
#include <unordered_set>

#include "parse.h"
#include "parse/scan.h"
#include "util/ulid.h"

namespace plumeo {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Heading text without marks, closing "#" run and surrounding white space.
std::string_view heading_title(std::string_view head, int level) {
  size_t i = static_cast<size_t>(level);
  while (i < head.size() && scan::is_blank_char(head[i])) ++i;
  std::string_view t = scan::trim_end_ws(head.substr(i));
  size_t run = t.size();
  while (run > 0 && t[run - 1] == '#') --run;
  if (run > 0 && run < t.size() && scan::is_blank_char(t[run - 1])) t = scan::trim_end_ws(t.substr(0, run));
  return t;
}

// Builds the nodes in file order (which is the walk order) in a deque, so
// that references and ids stay put, and hands them to the Doc at the end.
class MainPass {
 public:
  explicit MainPass(std::string_view text) : text_(text) {
    ids_.reserve(text.size() / 512 + 16);
    nodes_.emplace_back();
    nodes_[0].id = std::string(kRootId);
  }

  void run(bool front_matter) {
    FenceTracker tracker(front_matter);
    for_each_line(text_, [&](Line l) {
      if (tracker.feed(l.content)) return;
      if (const int level = atx_level(l.content)) heading(l, level);
    });
    nodes_[open_.back()].body = Text(text_.substr(body_start_));
  }

  std::deque<Node>& nodes() { return nodes_; }
  bool rewritten() const { return rewritten_; }

 private:
  void heading(const Line& l, int level) {
    const size_t line_start = static_cast<size_t>(l.content.data() - text_.data());
    nodes_[open_.back()].body = Text(text_.substr(body_start_, line_start - body_start_));

    const VxSplit vx = split_vx_comment(l.content);
    Node& n = nodes_.emplace_back();
    n.level = static_cast<uint8_t>(level);
    n.title = std::string(heading_title(vx.head, level));
    n.aside = vx.attrs.aside;
    n.role = vx.attrs.role;
    n.render = vx.attrs.render;
    n.rel = vx.attrs.rel;
    n.epi = vx.attrs.epi;
    n.status = vx.attrs.status;
    if (vx.id && !ids_.contains(*vx.id)) {
      n.id = std::string(*vx.id);
      n.heading_line = Text(text_.substr(line_start, l.content.size() + l.ending.size()));
    } else {
      // A missing id is added, a taken one replaced; the flags the comment
      // gave are written back with the new id so file and tree agree.
      n.id = new_ulid();
      std::string line(scan::trim_end_ws(vx.head));
      line.append(" <!-- vx:").append(n.id).append(annotation_suffix(n)).append(" -->").append(l.ending);
      n.heading_line = Text(line);
      rewritten_ = true;
    }
    ids_.insert(n.id);

    while (open_.size() > 1 && nodes_[open_.back()].level >= level) open_.pop_back();
    Node& parent = nodes_[open_.back()];
    n.parent = parent.id;
    parent.children.push_back(n.id);
    open_.push_back(nodes_.size() - 1);
    body_start_ = line_start + l.content.size() + l.ending.size();
  }

  std::string_view text_;
  std::deque<Node> nodes_;               // nodes_[0] is the root
  std::vector<size_t> open_{0};          // indices of the open headings, root first
  std::unordered_set<std::string_view> ids_;  // views of ids held in nodes_
  size_t body_start_ = 0;
  bool rewritten_ = false;
};

// Keeps at most one carrier of the role: preferably directly under the
// top section (spec_root), then aside, then first in walk order. The keeper becomes aside.
void repair_role(std::deque<Node>& nodes, std::string_view top, NodeRole role, Doc& doc) {
  Node* keeper = nullptr;
  auto rank = [&](const Node& n) { return (n.parent == top ? 2 : 0) + (n.aside ? 1 : 0); };
  for (Node& n : nodes)
    if (n.role == role && (!keeper || rank(n) > rank(*keeper))) keeper = &n;
  if (!keeper) return;
  for (Node& n : nodes) {
    if (n.role != role || (&n == keeper && n.aside)) continue;
    if (&n == keeper) n.aside = true;
    else n.role.reset();
    rebuild_heading_line(n);
    doc.roles_repaired = true;
  }
}

}  // namespace

Doc parse_inner(std::string_view text, std::string_view root_title, bool normalize) {
  Doc doc;
  if (text.starts_with(kBom)) {
    text.remove_prefix(kBom.size());
    doc.had_bom = true;
  }
  const bool front_matter = has_front_matter(text);
  std::optional<std::string> normalized;
  if (normalize && (normalized = normalize_headings(text, front_matter))) {
    doc.rewritten = true;
    text = *normalized;
  }
  MainPass pass(text);
  pass.run(front_matter);
  doc.rewritten = doc.rewritten || pass.rewritten();
  std::deque<Node>& nodes = pass.nodes();
  nodes[0].title = std::string(root_title);

  // The top section (spec_root), from the root's children as read.
  const std::vector<std::string>& top_level = nodes[0].children;
  std::string_view top = kRootId;
  if (top_level.size() == 1 && nodes[1].level == 1) top = nodes[1].id;
  repair_role(nodes, top, NodeRole::Inbox, doc);
  repair_role(nodes, top, NodeRole::Grave, doc);
  for (Node& n : nodes) doc.put(std::move(n));
  return doc;
}

}  // namespace plumeo
