// The whole command table as browser mode builds it: every module's
// commands, the exit commands and the shell's own beside them. The window
// adds `shell_dropped_paths`, which needs GTK and is not built here.
#pragma once

#include "app/core.h"
#include "app/open_request.h"
#include "app/shell_commands.h"
#include "shell/serve/event_stream.h"
#include "shell/serve/facilities.h"

namespace plumeo::testing {

struct BrowserTable {
  serve::EventStream events;
  Core core{events, [] {}};
  serve::BrowserFacilities facilities;
  OpenRequest open_request;

  BrowserTable() {
    register_shell_commands(core.commands(), facilities);
    register_open_request_command(core.commands(), open_request);
  }
  CommandTable& table() { return core.commands(); }
};

}  // namespace plumeo::testing
