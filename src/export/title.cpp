#include "export/title.h"

#include <cassert>
#include <vector>

namespace plumeo::exporter {
namespace {

bool on_main_line(const Node& n) { return !n.aside && !n.role; }

std::string trimmed(const std::string& s) {
  const size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

}  // namespace

Titled with_title(const Doc& doc) {
  const Node* root = doc.get(kRootId);
  assert(root);  // a document always has its root
  std::vector<const Node*> tops;
  for (const std::string& id : root->children)
    if (const Node* n = doc.get(id); n && on_main_line(*n) && n->level == 1) tops.push_back(n);
  const bool heading = tops.size() == 1 && (!tops[0]->render || *tops[0]->render == RenderMode::Heading);
  if (!heading || trimmed(tops[0]->title).empty()) return {doc, root->title, false};
  Titled t{doc, trimmed(tops[0]->title), true};
  // Its body stays in place; only the heading line goes, into the title.
  t.doc.get_mut(tops[0]->id)->render = RenderMode::Silent;
  return t;
}

}  // namespace plumeo::exporter
