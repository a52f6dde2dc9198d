// The compile commands: the compiler run on the open document under the
// store's lock, for the preview (with a copy left in the sidecar folder) and
// the clipboard. Neither changes the document; exporting is export/commands.h.
#pragma once

#include <string>

#include "store/state.h"

namespace plumeo::store {

// {"text", "ranges"}; writes "compile/latest.md" and "compile/map.json" in
// the sidecar folder (failures only logged) and journals "compile".
Result<Json> doc_compile(DocState& state);
// The compiled text alone, as a JSON string.
Result<Json> doc_compiled_text(DocState& state);
}  // namespace plumeo::store
