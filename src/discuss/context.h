// What the discussions read from the open document, each under the store's
// lock for the lookup only (the store's lock comes before every lock of the
// discussions, and none of theirs is held while it is taken).
#pragma once

#include <optional>
#include <string>

#include "store/state.h"

namespace plumeo::discuss {

Result<std::string> open_doc_path(store::DocState& docs);

struct AnchorContext {
  std::string doc_path;
  std::string title;    // the anchor's title, untrimmed
  std::string context;  // for the system prompt, after the persona
};
// The anchor's description for a new discussion; for "reverse-outline" the
// compiled subtree is added. "unknown node …" when the anchor is missing.
Result<AnchorContext> doc_context(store::DocState& docs, const std::string& anchor, const std::string& mode,
                                  const std::optional<std::string>& selection);

// The anchor context of a replayed discussion: empty unless its document is
// still the open one and the anchor still exists.
std::string replay_context(store::DocState& docs, const std::string& doc_path, const std::string& anchor,
                           const std::string& mode);

// The open document's path and the trimmed title of `anchor`, which must exist.
Result<std::pair<std::string, std::string>> doc_and_title(store::DocState& docs, const std::string& anchor);

}  // namespace plumeo::discuss
