// `plumeo proof FILE [--json]`: proofreads every section of a Markdown file
// outside the graveyard (titles and bodies, cut into prose as the page cuts
// it), honouring the document's ignore list. Reads; never writes.
#pragma once

#include <iosfwd>

namespace plumeo::proof {

// Given the whole command line (argv[1] is "proof"). One finding a line,
// "FILE:LINE:COL: word → suggestion (note)", or a JSON array with --json.
// Exit code 0 when clean, 1 when anything was found, 2 when the file cannot
// be read or the command line is malformed.
int proof_main(int argc, char** argv, std::ostream& out, std::ostream& err);
int proof_main(int argc, char** argv);

}  // namespace plumeo::proof
