// The discussions' commands in the command table, their managed state, the
// store's seams for discussions (the moves that follow a merge and its undo
// or redo), the rows they add to the materials list, and the kill of every
// assistant process at exit.
#pragma once

#include "app/core.h"

namespace plumeo {

// Registered after the store (needs services.docs) and before the materials
// (sets services.discussion_rows).
void register_discussion_commands(CommandTable& table, Services& services);

}  // namespace plumeo
