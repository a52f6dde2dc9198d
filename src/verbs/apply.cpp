// apply: the steps every verb shares around its own, and the role-home rule
// (the inbox and the graveyard stay where they are unless moved back under
// the top section, spec_root).
#include <algorithm>

#include "verbs/steps.h"

namespace plumeo {
namespace {

verbs::Refusal run_step(verbs::Step& s) {
  switch (s.verb.kind) {
    case VerbKind::Add: return verbs::add_sibling(s, /*before=*/false);
    case VerbKind::AddBefore: return verbs::add_sibling(s, /*before=*/true);
    case VerbKind::Child: return verbs::add_child(s);
    case VerbKind::Merge: return verbs::merge(s);
    case VerbKind::Promote: return verbs::promote(s);
    case VerbKind::Demote: return verbs::demote(s);
    case VerbKind::Move: return verbs::move(s);
    case VerbKind::Wrap: return verbs::wrap(s);
    case VerbKind::Delete: return verbs::remove(s);
    case VerbKind::Aside:
    case VerbKind::Rename:
    case VerbKind::Rel:
    case VerbKind::Epi:
    case VerbKind::Status: return verbs::set_flag(s);
  }
  return Err{"unknown verb"};
}

// Puts every role node that the verb carried away back as the last child of
// its old parent, one level below it, and canonicalizes again.
Doc restore_role_homes(Doc doc, const RoleHomes& before, std::string_view root_title) {
  for (const auto& [id, old_parent] : before) {
    const Node* n = doc.get(id);
    const Node* home = doc.get(old_parent);
    if (!n || !home || n->parent == old_parent) continue;
    const int delta = std::min(home->level + 1, 6) - n->level;
    if (n->parent) {
      auto& siblings = doc.get_mut(*n->parent)->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
    }
    doc.get_mut(old_parent)->children.push_back(id);
    doc.get_mut(id)->parent = old_parent;
    shift_levels(doc, id, delta);
  }
  return canonicalize(doc, root_title);
}

}  // namespace

Result<Applied> apply(const Doc& doc, const Verb& verb, std::string_view root_title, bool settled) {
  const Node* target = doc.get(verb.node);
  if (!target) return Err{"unknown node " + verb.node};
  const bool role_return = verb.kind == VerbKind::Move && target->role && verb.parent == doc.spec_root();

  Doc copy = doc;
  if (verb.kind != VerbKind::Aside && !heading_only(verb.kind)) verbs::forget_aside_place(copy, verb.node);
  verbs::Step step{copy, verb, verb.node, role_return};
  if (verbs::Refusal done = run_step(step); !done) return Err{done.error()};
  // No role node moved (a move carrying one is refused unless it goes back
  // under spec_root), and the step kept the tree's invariants.
  if (settled && !role_return) {
    std::optional<Doc> fast;
    if (heading_only(verb.kind)) fast = reheaded_in_place(copy, verb.node, root_title);
    else if (verb.kind == VerbKind::Move) fast = moved_in_place(doc, copy, verb.node, root_title);
    if (fast) return Applied{std::move(*fast), std::move(step.focus), true};
  }
  const RoleHomes homes = role_homes(doc);
  Doc out = canonicalize(copy, root_title);

  if (!role_return && role_homes(out) != homes) {
    out = restore_role_homes(std::move(out), homes, root_title);
    if (role_homes(out) != homes) return Err{"vx:role-node-fixed"};
  }
  if (verb.kind == VerbKind::Aside) verbs::remember_aside_place(doc, out, verb.node);
  std::string focus = out.get(step.focus) ? std::move(step.focus) : std::string(kRootId);
  if (const Status sound = out.check_invariants(); !sound)
    return Err{"invariant violated after " + std::string(kind_name(verb.kind)) + ": " + sound.error()};
  return Applied{std::move(out), std::move(focus)};
}

}  // namespace plumeo
