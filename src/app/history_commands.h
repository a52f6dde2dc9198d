// The history of the open document: a section's saved versions, one of
// them whole, the document's saves, the document as it stood at a time, and
// naming a version to keep it. The path is taken under the store's lock; the
// history is read after it is released, so a long look back never holds up
// an edit.
#pragma once

#include "app/core.h"
#include "store/history.h"

namespace plumeo {

void register_history_commands(CommandTable& table, Services& services);

// [{"at", "digest", "chars", "title", "name"}], newest first.
nlohmann::ordered_json versions_json(const std::vector<history::Version>& versions);

}  // namespace plumeo
