// The command line's subcommands, which serve scripts and debugging
// (`inspect`, `compile`, `proof`, `stats`, `history`, `--version`,
// `--help`). A line that starts a shell instead (`serve …`, no argument, or
// files only) is main.cpp's to run: it picks the window or browser mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plumeo {

// Runs the subcommand ARGS name and answers its exit code; nothing when the
// line starts a shell. A line that is neither prints the usage and answers 2.
std::optional<int> run_subcommand(int argc, char** argv);

// The files of a launch (`plumeo` or `plumeo FILE…`, every argument a file),
// as absolute paths; nothing when the line holds anything else.
std::optional<std::vector<std::string>> launch_files(int argc, char** argv);

}  // namespace plumeo
