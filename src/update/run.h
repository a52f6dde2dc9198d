// Runs an outside program to its end and keeps what it printed: `gh` for the
// release query and the access token, `tar` for unpacking a package.
#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace plumeo::update {

struct Ran {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out, err;
};

// Starts `program` (looked up on PATH when it has no "/") with `args` and no
// standard input. An error only when it cannot be started (the system's text).
Result<Ran> run_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace plumeo::update
