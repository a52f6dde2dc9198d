// Recovery bundles: the in-memory version of a document that cannot be saved
// over its file (another program changed it) is kept, with the material edits
// the front end could not store, in the sidecar's "discarded" folder or the
// application's "rescued" folder. Bundles are verified after writing and
// never deleted by the system.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/state.h"

namespace plumeo::store {

// NAME-HASH-: the stem cut to 48 bytes of whole characters ("document" when
// empty), and the first 8 bytes of the path's SHA-256 in hex.
std::string rescue_prefix(const std::string& doc_path, const std::string& stem);

// The newest (greatest name) "*.md" file of the folder starting with prefix.
std::optional<std::string> newest_discarded(const std::string& folder, const std::string& prefix);

// A discarded version: prefix + new ULID + ".md", staged and renamed.
Result<std::string> write_unique_recovery(const std::string& folder, const std::string& prefix,
                                          std::string_view text);

// Writes (or reuses) a bundle for the open document and records it as the
// checkpoint; the document is then no longer dirty. Returns the .md path.
Result<std::string> install_rescue_checkpoint(OpenDoc& open, std::vector<RescueMaterial> materials,
                                              const std::optional<std::string>& fallback);
Result<std::string> ensure_held_checkpoint(OpenDoc& open, const std::optional<std::string>& fallback);
bool rescue_checkpoint_matches(const RescueCheckpoint& c);

// Keeps a version of the document (unsaved text, or bytes about to be
// overwritten) as a discarded version in the first recovery folder that takes
// it; the newest one there is reused when it holds the same bytes.
Result<std::string> keep_discarded(const std::string& doc_path, const std::string& stem, std::string_view text,
                                   const std::optional<std::string>& fallback);

// The folders a document's recovery files may go to, in order.
std::vector<std::string> recovery_folders(const std::string& doc_path, const std::optional<std::string>& fallback);

// The doc_rescue_held command.
Result<Json> doc_rescue_held(DocState& state, const std::vector<RescueMaterial>& materials,
                             std::optional<uint64_t> epoch);

// Text the writer typed that the store refused as belonging to a closed or
// stale document (another page took it, the server restarted): each node's
// body as the page held it, and the title to give a node the document no
// longer has.
struct StrayBody {
  std::string id, title, body;
};

// The doc_rescue_stray command: a recovery bundle (the same pair as for a
// held conflict) of the document at `path` as the store holds it, else as
// its file reads, with the page's bodies in place; nodes it lacks follow at
// its end as sections of their own. Nothing of the open document changes.
// Answers the bundle's .md path.
Result<Json> doc_rescue_stray(DocState& state, const std::string& path, const std::vector<StrayBody>& bodies);

}  // namespace plumeo::store
