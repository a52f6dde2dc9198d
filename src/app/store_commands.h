// The document store's commands in the command table: each handler decodes
// its arguments and calls the store, the journal or the watcher.
#pragma once

#include "app/core.h"

namespace plumeo {

void register_store_commands(CommandTable& table, Services& services);

}  // namespace plumeo
