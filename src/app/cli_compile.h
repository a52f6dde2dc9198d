// `plumeo compile`, for writers who script their work: the compiled text of
// a Markdown file on standard output or in a file, and optionally its source
// map. It reads the document as opening it would but writes neither the
// document nor its sidecar folder.
#pragma once

#include <iosfwd>
#include <string>

namespace plumeo {

// `plumeo compile FILE [-o OUT] [--map MAP.json]`, given the whole command
// line (argv[1] is "compile"). Exit code 0, 1 when a file cannot be read or
// written, 2 for a malformed command line.
int compile_main(int argc, char** argv);
int compile_main(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace plumeo
