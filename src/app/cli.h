// The command line: the desktop window (the default when a display is
// available), browser mode (`serve`, and the default without a display), and
// subcommands that serve scripts and debugging.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plumeo {

// Runs the desktop window until the process should end and answers its exit
// code, or answers nothing when no display can be opened. `files` are the
// absolute paths given on the command line (a running window receives them).
// Supplied by the executable that links the GTK shell.
using WindowMain = std::function<std::optional<int>(const std::vector<std::string>& files)>;

// Runs `plumeo ARGS…`; returns the process exit code.
int run_cli(int argc, char** argv, const WindowMain& window = {});

}  // namespace plumeo
