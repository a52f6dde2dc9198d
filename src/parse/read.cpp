// The reader's main pass and role repair: file text to a Doc.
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

class MainPass {
 public:
  MainPass(std::string_view text, Doc& doc) : text_(text), doc_(doc) {}

  void run(bool front_matter, std::string_view root_title) {
    FenceTracker tracker(front_matter);
    for_each_line(text_, [&](Line l) {
      if (tracker.feed(l.content)) return;
      if (const int level = atx_level(l.content)) heading(l, level);
    });
    close_body(text_.size());
    Node root;
    root.id = std::string(kRootId);
    root.title = std::string(root_title);
    root.body = root_body_;
    root.children = std::move(root_children_);
    doc_.put(std::move(root));
  }

 private:
  void heading(const Line& l, int level) {
    const size_t line_start = static_cast<size_t>(l.content.data() - text_.data());
    close_body(line_start);

    const VxSplit vx = split_vx_comment(l.content);
    Node n;
    n.level = static_cast<uint8_t>(level);
    n.title = std::string(heading_title(vx.head, level));
    n.aside = vx.attrs.aside;
    n.role = vx.attrs.role;
    n.render = vx.attrs.render;
    n.rel = vx.attrs.rel;
    n.epi = vx.attrs.epi;
    n.status = vx.attrs.status;
    if (vx.id && !doc_.get(*vx.id)) {
      n.id = std::string(*vx.id);
      n.heading_line = Text(text_.substr(line_start, l.content.size() + l.ending.size()));
    } else {
      // A missing id is added, a taken one replaced; the flags the comment
      // gave are written back with the new id so file and tree agree.
      n.id = new_ulid();
      std::string line(scan::trim_end_ws(vx.head));
      line.append(" <!-- vx:").append(n.id).append(annotation_suffix(n)).append(" -->").append(l.ending);
      n.heading_line = Text(std::move(line));
      doc_.rewritten = true;
    }

    while (stack_.size() > 1 && stack_.back().level >= level) stack_.pop_back();
    const std::string& parent = stack_.back().id;
    n.parent = parent;
    if (stack_.size() == 1) root_children_.push_back(n.id);
    else doc_.get_mut(parent)->children.push_back(n.id);

    stack_.push_back({n.id, level});
    body_start_ = line_start + l.content.size() + l.ending.size();
    doc_.put(std::move(n));
  }

  // Ends the current node's body at `end`.
  void close_body(size_t end) {
    Text body(text_.substr(body_start_, end - body_start_));
    if (stack_.size() == 1) root_body_ = std::move(body);
    else doc_.get_mut(stack_.back().id)->body = std::move(body);
  }

  struct Open {
    std::string id;
    int level;
  };
  std::string_view text_;
  Doc& doc_;
  std::vector<Open> stack_{{std::string(kRootId), 0}};
  size_t body_start_ = 0;
  Text root_body_;
  std::vector<std::string> root_children_;
};

// Keeps at most one carrier of the role: preferably directly under the
// spec root, then aside, then first in walk order. The keeper becomes aside.
void repair_role(Doc& doc, NodeRole role) {
  std::vector<const Node*> carriers;
  doc.walk(kRootId, [&](const Node& n) {
    if (n.role == role) carriers.push_back(&n);
  });
  if (carriers.empty()) return;
  const std::string top = doc.spec_root();
  auto rank = [&](const Node* n) { return (n->parent == top ? 2 : 0) + (n->aside ? 1 : 0); };
  const Node* keeper = carriers[0];
  for (const Node* n : carriers)
    if (rank(n) > rank(keeper)) keeper = n;

  std::vector<std::string> changed;
  for (const Node* n : carriers)
    if (n != keeper || !n->aside) changed.push_back(n->id);
  const std::string keeper_id = keeper->id;
  for (const std::string& id : changed) {
    Node* n = doc.get_mut(id);
    if (id == keeper_id) n->aside = true;
    else n->role.reset();
    rebuild_heading_line(*n);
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
  MainPass(text, doc).run(front_matter, root_title);
  repair_role(doc, NodeRole::Inbox);
  repair_role(doc, NodeRole::Grave);
  return doc;
}

}  // namespace plumeo
