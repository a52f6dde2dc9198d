// The verbs that change one node's own fields: aside, rename, rel, epi,
// status; and the title rules that the creating verbs share.
#include "parse/scan.h"
#include "verbs/steps.h"

namespace plumeo::verbs {
namespace {

// The cycle runs none, "reliable", "disputed", "hypothesis" and back to none, so four steps from
// an empty field end where they began.
std::optional<std::string> next_epi(const std::optional<std::string>& epi) {
  if (!epi) return "reliable";
  if (*epi == "reliable") return "disputed";
  if (*epi == "disputed") return "hypothesis";
  return std::nullopt;  // after "hypothesis", and for values the cycle does not know
}

// Nothing becomes Done, Done becomes Fix, and Fix or any other status clears the field.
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

// Null when there is no parent or its id is unknown; otherwise a pointer into doc's own list, not
// a copy.
const std::vector<std::string>* children_of(const Doc& doc, const std::optional<std::string>& parent) {
  const Node* p = parent ? doc.get(*parent) : nullptr;
  return p ? &p->children : nullptr;
}

// Turning aside off: back to the place it was taken from, when its parent's
// children still stand exactly as the aside left them (nothing moved since).
void return_from_aside(Doc& doc, std::string_view id) {
  const Node* n = doc.get(id);
  if (!doc.aside_places || !n || !n->parent) return;
  auto it = doc.aside_places->find(id);
  const std::vector<std::string>* now = children_of(doc, n->parent);
  // The whole list is compared, not just id's position. If [a, b, c] became [b, c, a] and a
  // sibling was added since, the lists differ and the current order stays.
  if (it == doc.aside_places->end() || !now || *n->parent != it->second.parent || *now != it->second.after) return;
  const AsidePlace place = it->second;
  doc.get_mut(place.parent)->children = place.before;
}

// The places of sections that are still aside, without id's.
AsidePlaces places_kept(const Doc& doc, std::string_view id) {
  // Entries whose node is gone or no longer aside are dropped here too, so stale places vanish
  // whenever the map is rebuilt.
  AsidePlaces kept;
  if (!doc.aside_places) return kept;
  for (const auto& [at, place] : *doc.aside_places) {
    const Node* n = doc.get(at);
    if (at != id && n && n->aside) kept.emplace(at, place);
  }
  return kept;
}

}  // namespace

// The map is held as shared const data, so it is replaced by a filtered copy rather than edited;
// another Doc holding the same map keeps its entries. An empty result is stored as null.
void forget_aside_place(Doc& doc, std::string_view id) {
  if (!doc.aside_places || !doc.aside_places->contains(id)) return;
  AsidePlaces kept = places_kept(doc, id);
  doc.aside_places = kept.empty() ? nullptr : std::make_shared<const AsidePlaces>(std::move(kept));
}

void remember_aside_place(const Doc& before, Doc& out, std::string_view id) {
  const Node* was = before.get(id);
  const Node* now = out.get(id);
  if (!was || !now || !now->aside || was->parent != now->parent) return;
  const std::vector<std::string>* from = children_of(before, was->parent);
  const std::vector<std::string>* to = children_of(out, now->parent);
  // Equal lists mean the canonical order left the section where it was, as when the last child is
  // set aside, so there is no place to return to.
  if (!from || !to || *from == *to) return;
  AsidePlaces places = places_kept(out, id);
  // places_kept has already left out id, so this emplace cannot be blocked by an older entry.
  places.emplace(std::string(id), AsidePlace{*now->parent, *from, *to});
  out.aside_places = std::make_shared<const AsidePlaces>(std::move(places));
}

// A whole run of breaks gives one blank: "a\r\n\nb" becomes "a b". Blanks already in the title
// stay.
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
  if (s.verb.node == kRootId) return Err{std::string(root_refusal(kind))};
  const bool fixed = kind == VerbKind::Aside || kind == VerbKind::Rename;
  // The lookup is not null-checked: apply has refused unknown nodes before any step runs.
  if (fixed && s.doc.get(s.verb.node)->role) return Err{"vx:role-node-fixed"};

  if (kind == VerbKind::Aside) {
    // The flag still has its old value here, so true means aside is being turned off. This must
    // come before forget_aside_place, which drops the entry that return_from_aside reads.
    if (s.doc.get(s.verb.node)->aside) return_from_aside(s.doc, s.verb.node);
    forget_aside_place(s.doc, s.verb.node);
  }
  Node& n = *s.doc.get_mut(s.verb.node);
  switch (kind) {
    case VerbKind::Aside: n.aside = !n.aside; break;
    case VerbKind::Rename: n.title = trimmed_title(s.verb.title); break;
    // Toggles between "but" and none; any other value becomes "but" first.
    case VerbKind::Rel: n.rel = n.rel == "but" ? std::nullopt : std::optional<std::string>("but"); break;
    case VerbKind::Epi: n.epi = next_epi(n.epi); break;
    default: n.status = next_status(n.status); break;
  }
  // reheaded_in_place reads this line alone and compares the result with the node's fields, so the
  // line must follow each field change.
  rebuild_heading_line(n);
  return {};
}

}  // namespace plumeo::verbs
