// The sidecar folder beside a document and its journal: an append-only log of
// what happened to the document, one compact JSON object per line. Also the
// per-path locks and the write-then-rename routine that the other sidecar
// files (ignore list, discussions, materials) use.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace plumeo {

// The file name without its last extension, lossily decoded as UTF-8;
// "untitled" when the path names no file.
std::string stem_of(const std::string& path);

// D/S.vx for a document D/S.ext; nothing when the path names no file.
std::optional<std::string> sidecar_dir(const std::string& doc_path);

// {"ts": now in ms, "ev": ev, "node": node} plus `extra`, whose keys win.
nlohmann::json event(const std::string& ev, const std::string& node,
                     const nlohmann::json& extra = nlohmann::json::object());

// Appends the values as lines of the document's journal, in one write under
// the journal's lock. An empty list does nothing.
Status append(const std::string& doc_path, const std::vector<nlohmann::json>& values);

// As append, but a failure is logged and kept for take_last_error. Inside a
// DeferAppends scope the record waits for the scope's end.
void append_soft(const std::string& doc_path, const nlohmann::json& record);

// While one lives on a thread, that thread's soft appends wait, in order,
// and are written when the outermost one ends. The store opens one before it
// takes its lock: a journal that blocks (a stalled mount) then holds up one
// command's thread, never the document.
class DeferAppends {
 public:
  DeferAppends();
  ~DeferAppends();
  DeferAppends(const DeferAppends&) = delete;
  DeferAppends& operator=(const DeferAppends&) = delete;
};

// True when the document grants group and others no read: its sidecar
// folder, and all that is made in it, is then closed to them too.
bool private_document(const std::string& doc_path);

// Creates `folder` (inside the document's sidecar folder) with its missing
// parents; the sidecar folder itself is made 0700 for a private document.
// errno or 0.
int make_sidecar_dirs(const std::string& doc_path, const std::string& folder);

// Creates the sidecar folder of a document being opened; for a private
// document an existing one is closed to others (an older run may have left
// it open). Failures are left to the first write.
void prepare_sidecar(const std::string& doc_path);
std::optional<std::string> take_last_error();

// The process-wide lock for this exact path string.
std::shared_ptr<std::mutex> path_lock(const std::string& path);

// Writes bytes to a staging file beside `target`, flushes them to stable
// storage and renames the file onto `target` (util/fsio's replace_file; a
// symlink at `target` is replaced, never followed: sidecar files are ours).
// The staging name is fresh and exclusive for every write: a name fixed by
// the caller could be planted as a symlink, and two writers of one file
// (two processes with the document open) would write into each other's.
Status atomic_write(const std::string& target, std::string_view bytes);

// The journal_append command: null, or the last soft failure since the previous
// call. Each event must be an object no deeper than a ledger event (the
// event, its list of changes, one change); otherwise nothing is written.
Result<nlohmann::json> journal_append(const std::string& path, const std::vector<nlohmann::json>& events);

}  // namespace plumeo
