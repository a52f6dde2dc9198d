// The export commands: the open document compiled under the store's lock
// and written to a file in the format its extension names, and the page's
// drawings of diagrams kept for later exports. Neither changes the document.
#pragma once

#include <string>

#include "export/watch.h"
#include "store/state.h"

namespace plumeo::exporter {

using Json = store::Json;

// Writes the compiled text to `path` atomically and journals "export"; the
// path as a JSON string, or {"path", "leftOut"} when pictures, HTML or
// diagrams could not be embedded (their addresses). A write failure is
// "vx:export-write-failed" and the cause. The extension picks the format (export/format.h):
// Markdown as compiled, the others converted outside the lock. Refuses the
// document's own file with "vx:export-over-source". A conversion reports
// its steps to `watch` and, called off through it, ends with
// "vx:export-cancelled" and the target untouched.
Result<Json> doc_export(store::DocState& state, const std::string& path, const Watch* watch = nullptr);
// Keeps the page's drawing of a diagram (its sanitized SVG) in the sidecar
// folder's "diagrams", named by the syntax and code (export/reach.h), so an
// export shows the picture instead of the code. `syntax` is "mermaid" or
// "d2"; the drawing is an <svg> element of at most 4 MB. Null; written
// outside the lock.
Result<Json> doc_keep_diagram(store::DocState& state, const std::string& syntax, const std::string& code,
                              const std::string& svg);

}  // namespace plumeo::exporter
