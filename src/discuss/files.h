// Discussion files on disk and their one shared copy in memory. Every file
// path has a FileGuard for the life of the process: its io lock serialises
// the file's writes and its removal, and its weak reference makes sure at
// most one DiscussionDoc exists per file. Lock order: io lock, then the
// guard's slot lock, then a DiscussionDoc's data lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discuss/record.h"

namespace plumeo::discuss {

// A close waiting for its summary: the launch that must deliver it (-1 while
// no launch has taken it yet) and the outcome, "distilled" or "discarded".
struct PendingClose {
  int64_t serial = -1;
  std::string outcome;
};

struct DiscussionDoc {
  DiscussionDoc(std::string path, std::string doc_path, DiscussionFile file)
      : path(std::move(path)), doc_path(std::move(doc_path)), file(std::move(file)) {}
  const std::string path;      // the discussion's file
  const std::string doc_path;  // the document it belongs to
  std::mutex data_mu;
  DiscussionFile file;  // guarded by data_mu
  std::mutex close_mu;
  std::optional<PendingClose> pending;  // guarded by close_mu
};

struct FileGuard {
  std::mutex io;
  // Bumped whenever a command stops the discussion's process: a reader that
  // sees it move knows its end was asked for, not a lost session.
  std::atomic<uint64_t> stops{0};
  std::mutex slot_mu;
  std::weak_ptr<DiscussionDoc> doc;  // guarded by slot_mu
  bool discarded = false;            // guarded by io
};

// The guard of one file path, created on first use and never removed.
std::shared_ptr<FileGuard> guard_of(const std::string& path);

// The sidecar's "discussions" folder (nothing is created).
Result<std::string> discussions_dir(const std::string& doc_path);
std::string file_path(const std::string& folder, const std::string& id);

// Reads folder/id.json; the id is checked and must match the file's.
Result<DiscussionFile> read_file(const std::string& folder, const std::string& id);
// Every readable discussion of the document, in directory order.
std::vector<DiscussionFile> scan_files(const std::string& doc_path);

// Creates the folder if needed and replaces the file with `bytes`.
Status commit_transcript(const std::string& path, const std::string& bytes);

// With the guard's io lock held: true when the discussion was deleted and
// its file is still gone. A file put back on disk clears the flag.
bool discarded_locked(FileGuard& guard, const std::string& path);

// Stamps `updated_at` and writes the in-memory copy; a deleted discussion
// is left deleted.
Status persist(DiscussionDoc& d);
void persist_logged(DiscussionDoc& d);

// The one in-memory copy of the discussion, read from disk when none is held.
Result<std::shared_ptr<DiscussionDoc>> open_ddoc(const std::string& doc_path, const std::string& id);
// A new copy for a file not yet written; it replaces any stale one.
std::shared_ptr<DiscussionDoc> adopt_ddoc(const std::string& doc_path, DiscussionFile file);
// The copy in memory for a file path, if any.
std::shared_ptr<DiscussionDoc> live_doc(const std::string& path);

// Moves a discussion onto another anchor: the copy in memory when there is
// one, else `disk` (the file as read). A failed write leaves the copy's
// anchor as it was.
Status write_file(const std::string& doc_path, const std::string& id, const DiscussionFile& disk,
                  const std::string& anchor, const std::string& anchor_title);

}  // namespace plumeo::discuss
