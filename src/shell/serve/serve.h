// Browser mode: the front end served to a browser on 127.0.0.1, with the
// command table on `POST /ipc/<command>`, events on `GET /events`
// (Server-Sent Events), granted files on `GET /asset/<percent-encoded
// absolute path>`, and the built UI everywhere else. Every request must name
// the host 127.0.0.1:PORT or localhost:PORT (403 otherwise); commands,
// events and assets need the bearer token (401 otherwise). Ctrl+C or
// SIGTERM is an exit request through the exit handshake.
#pragma once

#include <cstdint>
#include <string>

namespace plumeo::serve {

struct ServeOptions {
  uint16_t port = 0;  // 0: any free port
  bool open = false;  // open the address in the default browser
  std::string token;  // empty: a random one
};

// Runs until the exit handshake ends it; answers the process exit code.
int run_serve(const ServeOptions& options);

}  // namespace plumeo::serve
