// External changes: the gate that decides whether a change on disk was made
// by another program (and then holds the document), the writer's hold
// decision, and reloading the file from disk.
#pragma once

#include <optional>
#include <string>

#include "store/state.h"

namespace plumeo::store {

// The open document's epoch when a change of `path` by another program
// should be announced; nothing when the change is ours, has no effect, or was
// already announced. Holds the document in every case of a real change.
Result<std::optional<uint64_t>> hold_if_external_change(DocState& state, const std::string& path);

// Runs the gate and emits "doc-external-change" {"epoch", "path"} when it
// says so; failures are logged.
void announce_external_change(DocState& state, const std::string& path);

Result<Json> set_conflict_hold(DocState& state, bool held, std::optional<uint64_t> epoch);

// Reloads the open document from disk. The in-memory version is kept aside
// first: in a recovery bundle when the writer chose to reload a held
// document, as a discarded version when it was dirty.
Result<Json> doc_reload(DocState& state, bool chosen);

}  // namespace plumeo::store
