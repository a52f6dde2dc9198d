// merge: a section absorbs its next sibling. The sibling's title survives as
// an emphasized line at the end of the section's visible text, followed by
// the sibling's body; the sibling's children follow the section's own.
#include <algorithm>

#include "parse/scan.h"
#include "verbs/steps.h"

namespace plumeo::verbs {
namespace {

bool emphasized(std::string_view t) {
  if (t.size() > 4 && t.starts_with("**") && t.ends_with("**")) return true;
  return t.size() > 2 && ((t.front() == '*' && t.back() == '*') || (t.front() == '_' && t.back() == '_'));
}

// The absorbed sibling's title line (if it has a title) and body.
std::string absorbed_text(const Node& sibling) {
  const std::string_view title = scan::trim_end_ws(scan::trim_start_ws(sibling.title));
  std::string out;
  if (!title.empty()) {
    if (emphasized(title)) out.append(title);
    else out.append("**").append(title).append("**");
    out.push_back('\n');
  }
  out.append(sibling.body.view());
  return out;
}

// The body with the absorbed text after an empty line (if it holds text).
std::string joined(std::string_view body, std::string_view absorbed) {
  std::string out(body);
  if (!out.empty())
    while (!out.ends_with("\n\n")) out.push_back('\n');
  out.append(absorbed);
  return out;
}

}  // namespace

Refusal merge(Step& s) {
  const std::string& id = s.verb.node;
  const auto pos = s.doc.position(id);
  if (!pos) return Err{"root cannot merge"};
  const std::vector<std::string>& siblings = s.doc.get(pos->first)->children;
  const Node* next = pos->second + 1 < siblings.size() ? s.doc.get(siblings[pos->second + 1]) : nullptr;
  if (!next) return Err{"no next sibling to merge"};
  if (s.doc.get(id)->role || holds_role_node(s.doc, next->id)) return Err{"vx:role-node-fixed"};

  const Node absorbed = *next;
  s.doc.erase(absorbed.id);
  Node* tail = s.doc.get_mut(subtree_tail(s.doc, id));
  tail->body = Text(joined(tail->body.view(), absorbed_text(absorbed)));
  for (const std::string& child : absorbed.children) {
    if (Node* c = s.doc.get_mut(child)) c->parent = id;
    s.doc.get_mut(id)->children.push_back(child);
  }
  auto& list = s.doc.get_mut(pos->first)->children;
  list.erase(std::remove(list.begin(), list.end(), absorbed.id), list.end());
  return {};
}

}  // namespace plumeo::verbs
