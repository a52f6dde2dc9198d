// The compile and export commands: the compiler run on the open document
// under the store's lock, for the preview (with a copy left in the sidecar
// folder), the clipboard and a Markdown file. None changes the document.
#pragma once

#include <string>

#include "export/watch.h"
#include "store/state.h"

namespace plumeo::store {

// {"text", "ranges"}; writes "compile/latest.md" and "compile/map.json" in
// the sidecar folder (failures only logged) and journals "compile".
Result<Json> doc_compile(DocState& state);
// The compiled text alone, as a JSON string.
Result<Json> doc_compiled_text(DocState& state);
// Writes the compiled text to `path` atomically and journals "export"; the
// path as a JSON string, or {"path", "leftOut"} when pictures, HTML or
// diagrams could not be embedded (their addresses). A write failure is
// "vx:export-write-failed" and the cause. The extension picks the format (export/format.h):
// Markdown as compiled, the others converted outside the lock. Refuses the
// document's own file with "vx:export-over-source". A conversion reports
// its steps to `watch` and, called off through it, ends with
// "vx:export-cancelled" and the target untouched.
Result<Json> doc_export(DocState& state, const std::string& path, const exporter::Watch* watch = nullptr);
// Keeps the page's drawing of a diagram (its sanitized SVG) in the sidecar
// folder's "diagrams", named by the syntax and code (export/reach.h), so an
// export shows the picture instead of the code. `syntax` is "mermaid" or
// "d2"; the drawing is an <svg> element of at most 4 MB. Null; written
// outside the lock.
Result<Json> doc_keep_diagram(DocState& state, const std::string& syntax, const std::string& code,
                              const std::string& svg);

}  // namespace plumeo::store
