// `plumeo stats FILE [--json]`: the counts of a document (the main line and
// each top-level section) and where its prose came from, read from the journal
// beside it. Reads only; writes neither the document nor its sidecar folder.
#pragma once

#include <iosfwd>

namespace plumeo {

// Exit code 0; 1 when FILE or its journal cannot be read; 2 for a malformed command line.
int stats_main(int argc, char** argv);
int stats_main(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace plumeo
