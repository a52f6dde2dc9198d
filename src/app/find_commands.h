// Finding, counting and where the prose came from: doc_search over the open
// document, doc_provenance over its journal, and the targets kept beside it.
// The work runs on a copy of the tree taken under the store's lock, so a long
// search never holds up an edit.
#pragma once

#include "app/core.h"
#include "search/search.h"

namespace plumeo {

void register_find_commands(CommandTable& table, Services& services);

// {"total", "matches": [{"node", "field", "from", "to", "snippet", "markFrom", "markTo"}]}.
nlohmann::ordered_json search_json(const SearchResult& r);

}  // namespace plumeo
