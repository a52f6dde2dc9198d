// Browser mode: the front end served to a browser on 127.0.0.1, with the
// command table on `POST /ipc/<command>`, events on `GET /events`
// (Server-Sent Events), granted files on `GET /asset/<percent-encoded
// absolute path>`, and the built UI everywhere else; admission.h says which
// requests are answered. Answers are never compressed. Ctrl+C or SIGTERM is
// an exit request through the exit handshake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plumeo::serve {

struct ServeOptions {
  // Nothing: the port of the last run when free, else any; 0: any free port.
  std::optional<uint16_t> port;
  bool open = false;  // open the address in the default browser
  std::string token;  // empty: a random one
  std::string open_path;  // absolute; the page opens it as it loads
  std::vector<std::string> not_opened;  // given with it and left out (the page names them)
};

// Runs until the exit handshake ends it; answers the process exit code.
int run_serve(const ServeOptions& options);

}  // namespace plumeo::serve
