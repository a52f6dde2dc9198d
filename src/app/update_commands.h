// The updater's commands in the command table: `check_update`,
// `install_update` (with "update-progress" events) and `restart_app`.
#pragma once

#include "app/core.h"

namespace plumeo {

void register_update_commands(CommandTable& table, Services& services);

}  // namespace plumeo
