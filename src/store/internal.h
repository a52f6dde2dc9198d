// Helpers shared by the store's own files; every one runs under the lock.
#pragma once

#include <optional>
#include <string>

#include "store/changes.h"
#include "store/history.h"
#include "store/state.h"

namespace plumeo::store {

// ---- open.cpp ----
Result<OpenDoc> load_doc(const std::string& path);
// Makes it safe to drop the open document: saved if dirty, kept in a
// recovery bundle if held. The bundle's path when one was needed.
Result<std::optional<std::string>> settle_before_release(OpenDoc& open, const std::optional<std::string>& fallback,
                                                         const std::string& reason);
struct Swapped {
  Json snapshot;
  std::string path;
  Bodies bodies = Bodies::all;
};
Result<Swapped> swap_document(std::optional<OpenDoc>& slot, const std::string& path,
                              const std::optional<std::string>& fallback, Bodies bodies = Bodies::all);
struct Ensured {
  std::string id;
  Doc doc;
  bool changed;
};
Ensured ensure_convention_node(const Doc& doc, NodeRole role, const std::string& title, const std::string& stem);
std::optional<std::string> fallback_or_nothing();

// What the tree as opened costs once, worked out off the store's lock while
// the writer reads, so that the first save costs what the first edits
// changed: its sections hashed and their texts in the history, its walk
// order, and whether its link texts already match their targets' titles.
struct OpenWork {
  std::shared_ptr<history::Staged> staged;
  std::optional<WrittenOrder> written;
  bool links_fresh = false;
};
std::shared_future<std::shared_ptr<OpenWork>> start_open_work(const std::string& path, const Doc& opened);

// ---- save.cpp ----
// `kept`, when given, receives the discarded copy of another program's
// version that a forced save replaced.
Status save_open_doc(OpenDoc& open, bool force, std::string* kept = nullptr);

// ---- undo.cpp ----
// Pushes the step; the oldest step when the push evicted one.
std::optional<UndoEntry> push_undo(OpenDoc& open, Doc before);
void mark_folded(OpenDoc& open);
void attach_anchors(std::deque<UndoEntry>& undo, AnchorMove move);
void retire_folded_steps(OpenDoc& open, const std::string& id);
void carry_bodies_over(Doc& restored, const Doc& current, const std::vector<std::string>& changed);

// Tests stand in for a disk that refuses every write of one document
// (read-only, full, gone) with this system error; nothing restores them.
struct WriteRefusal {
  std::string path, error;
};
void refuse_document_writes_for_testing(std::optional<WriteRefusal> refusal);

// "quoted" form of a path in messages.
std::string quoted_path(const std::string& path);

}  // namespace plumeo::store
