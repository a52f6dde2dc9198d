// Browser mode's command line: `plumeo serve [--port N] [--open] [FILE]`
// and the token fixed from outside (PLUMEO_TOKEN).
#pragma once

#include <optional>

#include "shell/serve/serve.h"

namespace plumeo::serve {

// The options in ARGV from index `first` on; nothing, with the reason or
// the usage on standard error, when they are malformed.
std::optional<ServeOptions> serve_options(int argc, char** argv, int first);

}  // namespace plumeo::serve
