// The discussion commands the page calls, and the two moves the store makes
// when sections merge and when that merge is undone or redone. A command
// takes the store's lock only to read the open document, and never while it
// holds a lock of the discussions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "discuss/state.h"

namespace plumeo::discuss {

Result<Json> discussion_list(DiscussState& app);
Result<Json> discussion_get(DiscussState& app, const std::string& id);
Result<Json> discussion_delete(DiscussState& app, const std::string& id);

Result<Json> discussion_spawn(DiscussState& app, const std::string& anchor, const std::string& mode,
                              const std::optional<std::string>& selection);
Result<Json> discussion_send(DiscussState& app, const std::string& id, const std::string& text);
Result<Json> discussion_resume(DiscussState& app, const std::string& id);
Result<Json> discussion_close(DiscussState& app, const std::string& id);
Result<Json> discussion_close_all(DiscussState& app);
// `outcome` is "distilled" or "discarded"; the summary arrives as a "closed" event.
Result<Json> discussion_finish(DiscussState& app, const std::string& id, const std::string& outcome);
Result<Json> discussion_reanchor(DiscussState& app, const std::string& id, const std::string& anchor);

// ---- The store's moves (called with the store's lock held) ----

std::vector<std::string> reanchor_all(DiscussState& app, const std::string& doc_path, const std::string& from,
                                      const std::string& to, const std::string& to_title);
size_t reanchor_ids(DiscussState& app, const std::string& doc_path, const std::vector<std::string>& ids,
                    const std::string& to, const std::string& to_title);

// The discussions as rows of the materials list (MaterialMeta, kind "discussion").
std::vector<Json> material_rows(DiscussState& app, const std::string& doc_path);

}  // namespace plumeo::discuss
