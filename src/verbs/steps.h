// The verbs' own steps, run by apply on its copy of the tree before the
// canonical re-read. Internal to the verbs module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"
#include "verbs.h"

namespace plumeo::verbs {

struct Step {
  Doc& doc;  // the copy; the caller's tree is never reached from here
  const Verb& verb;
  std::string focus;  // starts as the verb's node
  bool role_return;   // a role node moving back under spec_root()
};

// Done, or the message that refuses the step.
using Refusal = Status;

Refusal add_sibling(Step& s, bool before);
Refusal add_child(Step& s);
Refusal promote(Step& s);
Refusal demote(Step& s);
Refusal move(Step& s);
Refusal wrap(Step& s);
Refusal remove(Step& s);
Refusal merge(Step& s);
Refusal set_flag(Step& s);  // aside, rename, rel, epi, status

// After aside was turned on for id: when the canonical order moved it
// (`before` is the tree the verb started from), `out` remembers where from.
void remember_aside_place(const Doc& before, Doc& out, std::string_view id);
// The writer put id somewhere on purpose: turning aside off leaves it there.
void forget_aside_place(Doc& doc, std::string_view id);

// Titles arrive from a one-line prompt; any line breaks become one blank.
std::string flat_title(std::string_view title);
// flat_title trimmed of white space at both ends.
std::string trimmed_title(std::string_view title);

}  // namespace plumeo::verbs
