// The materials' commands in the command table, and the store's seams for
// materials (the moves that follow a merge and its undo or redo).
#pragma once

#include "app/core.h"

namespace plumeo {

// Registered after the store: needs services.docs.
void register_material_commands(CommandTable& table, Services& services);

}  // namespace plumeo
