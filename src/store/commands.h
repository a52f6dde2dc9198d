// The document store's commands: plain functions of the DocState taking the
// decoded arguments and answering the result record or the error string.
// The command table only decodes arguments and wires these.
#pragma once

#include <optional>
#include <string>

#include "store/state.h"
#include "verbs.h"

namespace plumeo::store {

// Runs f(OpenDoc&) under the lock on the open document; "no document open"
// when there is none.
template <class F>
Result<Json> with_open(DocState& state, F&& f) {
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = require_open(slot);
    if (!open) return Err{open.error()};
    return f(**open);
  });
}

// ---- Open, new, close, snapshot ----
// `outline_first`: a document of kOutlineFirstBytes or more answers with its
// outline alone ("outlineOnly"); the caller then asks doc_bodies for the text.
inline constexpr uintmax_t kOutlineFirstBytes = 1 << 20;
Result<Json> doc_open(DocState& state, const std::string& path, bool outline_first = false);
Result<Json> doc_new(DocState& state, const std::string& path);
Result<Json> doc_close(DocState& state, std::optional<uint64_t> epoch);
Result<Json> doc_snapshot(DocState& state);
// The bodies of the outline-only revision `rev`, in the order of its nodes,
// from the `start`th on: {"bodies": [...], "next": index or null}. Each answer
// carries about kBodiesPartBytes, so the page takes a book's text in parts.
inline constexpr size_t kBodiesPartBytes = 1 << 20;
Result<Json> doc_bodies(DocState& state, std::optional<uint64_t> epoch, uint64_t rev, uint64_t start);

// ---- Saving ----
Result<Json> doc_save(DocState& state, bool force, std::optional<uint64_t> epoch);
// The lifecycle save on close requests and exit: never waits for the lock.
void save_if_dirty(DocState& state);

// ---- Editing ----
// `base` is the revision the caller last installed: when the store still
// relates to it, the answer's "snapshot" is a change set against it; without
// one (or for a revision it no longer knows) it is the full snapshot.
Result<Json> verb_apply(DocState& state, const Verb& verb, std::optional<uint64_t> epoch,
                        std::optional<uint64_t> base = std::nullopt);
Result<Json> node_set_body(DocState& state, const std::string& id, const std::string& body,
                           std::optional<uint64_t> epoch, std::optional<uint64_t> base = std::nullopt);
Result<Json> node_graveyard(DocState& state, const std::string& id, std::optional<uint64_t> epoch,
                            std::optional<uint64_t> base = std::nullopt);
Result<Json> doc_capture(DocState& state, const std::string& text, const std::string& kind,
                         std::optional<uint64_t> epoch, std::optional<uint64_t> base = std::nullopt);
// The capture of the local API and the injection ledger: the new section's
// id; emits "doc-refresh" with the snapshot.
Result<std::string> api_capture(DocState& state, const std::string& text, const std::string& kind);

// ---- Undo and redo ----
Result<Json> doc_undo(DocState& state, std::optional<uint64_t> epoch, std::optional<uint64_t> base = std::nullopt);
Result<Json> doc_redo(DocState& state, std::optional<uint64_t> epoch, std::optional<uint64_t> base = std::nullopt);

}  // namespace plumeo::store
