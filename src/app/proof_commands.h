// The proofreading commands in the command table: checking segments, the
// document's ignore list, reloading the confusion table, and whether English
// spelling is available.
#pragma once

#include "app/core.h"

namespace plumeo {

void register_proof_commands(CommandTable& table, Services& services);

}  // namespace plumeo
