// The local API's commands in the command table (`set_context`,
// `inject_ack`, `inject_done`), its start at start-up, and the store's seam
// that flushes waiting injections into a newly opened document.
#pragma once

#include "app/core.h"

namespace plumeo {

// Registered after the store: needs services.docs. Sets services.start_api
// (a failure is logged and the application runs on) and services.stop_api.
void register_api_commands(CommandTable& table, Services& services);

}  // namespace plumeo
