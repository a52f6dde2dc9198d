// The command line: subcommands that serve scripts and debugging.
#pragma once

namespace plumeo {

// Runs `plumeo ARGS…`; returns the process exit code.
int run_cli(int argc, char** argv);

}  // namespace plumeo
