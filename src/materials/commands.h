// The material commands: list, read, collect, import, edit, move and delete
// the open document's materials, and the two moves the store makes when
// sections merge and when that merge is undone or redone. The store's lock is
// held only to read the open document's path, epoch or an anchor's title, and
// always released before a material's lock is taken. Each change is written
// to the material's file at once and noted softly in the journal.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "materials/material.h"
#include "store/state.h"

namespace plumeo::materials {

// The discussion rows of the list (MaterialMeta shaped, kind "discussion")
// for a document; the discussions module supplies it.
using DiscussionRows = std::function<std::vector<Json>(const std::string& doc_path)>;

struct CollectInput {
  std::string kind, anchor;
  std::optional<std::string> note, url, title, excerpt, text, cite;
};

struct MaterialEdit {
  std::optional<std::string> note, title, cite;  // absent: left as it is
};

// Materials, then discussions, newest `updatedAt` first (a stable sort).
Result<Json> material_list(store::DocState& state, const DiscussionRows& discussions = {});
Result<Json> material_get(store::DocState& state, const std::string& id);
Result<Json> material_collect(store::DocState& state, const CollectInput& input);
Result<Json> material_update(store::DocState& state, const std::string& id, const MaterialEdit& edit,
                             std::optional<uint64_t> epoch);
Result<Json> material_reanchor(store::DocState& state, const std::string& id, const std::string& anchor);
Result<Json> material_delete(store::DocState& state, const std::string& id);

// ---- Importing files ----

// Receives the next piece of the content; false stops the source.
using ChunkSink = std::function<bool(const char* data, size_t size)>;
// Pours the whole content into the sink; the reason when it broke off.
using ByteSource = std::function<Status(const ChunkSink& sink)>;

// Copies the file at `path` into the blobs folder as a new material.
Result<Json> material_import_file(store::DocState& state, const std::string& path, const std::string& anchor,
                                  const std::optional<std::string>& note);
// The same import for content that arrives as a stream (a browser's upload):
// `name` is the file's name as the sender gave it; only its last component
// counts. The content goes straight to the blob file; if it breaks off, or
// anything later fails, neither blob nor record is left.
Result<Json> import_stream(store::DocState& state, const std::string& name, const std::string& anchor,
                           const std::optional<std::string>& note, const ByteSource& source);

// ---- The store's moves (called with the store's lock held) ----

// Moves every material anchored at `from` onto `to`; the ids moved.
std::vector<std::string> reanchor_all(const std::string& doc_path, const std::string& from, const std::string& to,
                                      const std::string& to_title);
// Moves the listed materials onto `to`, wherever they are; how many moved.
size_t reanchor_ids(const std::string& doc_path, const std::vector<std::string>& ids, const std::string& to,
                    const std::string& to_title);

}  // namespace plumeo::materials
