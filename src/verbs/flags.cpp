// The verbs that change one node's own fields: aside, rename, rel, epi,
// status; and the title rules that the creating verbs share.
#include "parse/scan.h"
#include "verbs/steps.h"

namespace plumeo::verbs {
namespace {

std::optional<std::string> next_epi(const std::optional<std::string>& epi) {
  if (!epi) return "reliable";
  if (*epi == "reliable") return "disputed";
  if (*epi == "disputed") return "hypothesis";
  return std::nullopt;  // after "hypothesis", and for values the cycle does not know
}

std::optional<NodeStatus> next_status(std::optional<NodeStatus> st) {
  if (!st) return NodeStatus::Done;
  if (*st == NodeStatus::Done) return NodeStatus::Fix;
  return std::nullopt;
}

// The refusal when the root is the target, by kind.
std::string_view root_refusal(VerbKind k) {
  switch (k) {
    case VerbKind::Aside: return "root cannot be aside";
    case VerbKind::Rename: return "rename the file to retitle the document";
    case VerbKind::Rel: return "root has no primary edge";
    case VerbKind::Epi: return "root carries no epi tier";
    default: return "root carries no status";
  }
}

}  // namespace

std::string flat_title(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (size_t i = 0; i < title.size();) {
    if (title[i] != '\r' && title[i] != '\n') {
      out.push_back(title[i++]);
      continue;
    }
    while (i < title.size() && (title[i] == '\r' || title[i] == '\n')) ++i;
    out.push_back(' ');
  }
  return out;
}

std::string trimmed_title(std::string_view title) {
  const std::string flat = flat_title(title);
  return std::string(scan::trim_end_ws(scan::trim_start_ws(flat)));
}

Refusal set_flag(Step& s) {
  const VerbKind kind = s.verb.kind;
  if (s.verb.node == kRootId) return std::string(root_refusal(kind));
  const bool fixed = kind == VerbKind::Aside || kind == VerbKind::Rename;
  if (fixed && s.doc.get(s.verb.node)->role) return "vx:role-node-fixed";

  Node& n = *s.doc.get_mut(s.verb.node);
  switch (kind) {
    case VerbKind::Aside: n.aside = !n.aside; break;
    case VerbKind::Rename: n.title = trimmed_title(s.verb.title); break;
    case VerbKind::Rel: n.rel = n.rel == "but" ? std::nullopt : std::optional<std::string>("but"); break;
    case VerbKind::Epi: n.epi = next_epi(n.epi); break;
    default: n.status = next_status(n.status); break;
  }
  rebuild_heading_line(n);
  return std::nullopt;
}

}  // namespace plumeo::verbs
