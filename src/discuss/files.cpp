/*
 * Moves discussions between their JSON files and memory, finding the guard of each file in one
 * table for the whole process. A save copies the record under data_mu, then serializes and writes
 * it under the io lock alone, so a slow disk delays other writers of that file but not readers of
 * the copy. Both persist and write_file ask discarded_locked first, so a late save cannot recreate
 * a deleted file. Single loads check the id against the file name, while the folder scan just
 * skips files it cannot read or parse.
 */
#include "discuss/files.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "journal.h"
#include "util/clock.h"
#include "util/fsio.h"
#include "util/log.h"

namespace plumeo::discuss {
namespace {

std::mutex guards_mu;
// Call with guards_mu held. The table is allocated once and never freed, so a detached thread
// still running at exit does not find it destroyed.
std::map<std::string, std::shared_ptr<FileGuard>>& guards() {
  static auto* table = new std::map<std::string, std::shared_ptr<FileGuard>>();
  return *table;
}

// lstat does not follow links, so a dangling link counts as present. A failure of another kind,
// such as a folder that cannot be searched, reads as absent.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Gives a strong reference, or null once the last holder has let go. The slot lock is needed
// because open_ddoc and adopt_ddoc replace the weak pointer.
std::shared_ptr<DiscussionDoc> upgrade(FileGuard& g) {
  std::lock_guard slot(g.slot_mu);
  return g.doc.lock();
}

}  // namespace

std::shared_ptr<FileGuard> guard_of(const std::string& path) {
  std::lock_guard lock(guards_mu);
  // A new path gets an empty entry that is filled under the same lock, so two first callers share
  // one guard. The key is the path's exact text: build it with file_path, since another spelling
  // of the same file would get a guard of its own.
  std::shared_ptr<FileGuard>& g = guards()[path];
  if (!g) g = std::make_shared<FileGuard>();
  return g;
}

Result<std::string> discussions_dir(const std::string& doc_path) {
  std::optional<std::string> sidecar = sidecar_dir(doc_path);
  if (!sidecar) return Err{"document has no parent directory"};
  return *sidecar + "/discussions";
}

std::string file_path(const std::string& folder, const std::string& id) { return folder + "/" + id + ".json"; }

Result<DiscussionFile> read_file(const std::string& folder, const std::string& id) {
  if (Status checked = checked_id(id); !checked) return Err{checked.error()};
  std::string error;
  std::optional<std::string> text = read_text_file(file_path(folder, id), error);
  if (!text) return Err{"cannot read discussion: " + error};
  Result<DiscussionFile> d = parse(*text);
  if (!d) return Err{"bad discussion file: " + d.error()};
  // Catches a copied or renamed file: a.json holding the id b is refused, rather than loaded under
  // an id that belongs to another discussion.
  if (d->id != id) return Err{"discussion id mismatch (file does not match its name)"};
  return d;
}

std::vector<DiscussionFile> scan_files(const std::string& doc_path) {
  std::vector<DiscussionFile> files;
  Result<std::string> folder = discussions_dir(doc_path);
  if (!folder) return files;
  std::error_code ec;
  // A missing folder sets ec at once and gives an empty list. An error partway ends the scan and
  // keeps what was found so far.
  for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    std::string error;
    std::optional<std::string> text = read_text_file(it->path().string(), error);
    if (!text) continue;
    if (Result<DiscussionFile> d = parse(*text)) files.push_back(std::move(*d));
  }
  return files;
}

Status commit_transcript(const std::string& path, const std::string& bytes) {
  if (const int err = make_dirs(parent_folder(path))) return Err{"cannot create discussions dir: " + errno_text(err)};
  // atomic_write stages under a fresh exclusive name and removes it on failure.
  if (Status written = atomic_write(path, bytes); !written) return Err{"cannot write discussion: " + written.error()};
  return {};
}

bool discarded_locked(FileGuard& guard, const std::string& path) {
  if (!guard.discarded) return false;
  if (!exists(path)) return true;
  guard.discarded = false;  // put back on disk (an undo, a restore): written normally again
  return false;
}

Status persist(DiscussionDoc& d) {
  const std::shared_ptr<FileGuard> g = guard_of(d.path);
  std::lock_guard io(g->io);
  // Success, not an error: a deleted discussion has nothing left to save, and callers would
  // otherwise report a failure.
  if (discarded_locked(*g, d.path)) return {};
  DiscussionFile copy;
  {
    std::lock_guard data(d.data_mu);
    // The new stamp stays in memory even when the write below fails.
    d.file.updated_at = now_iso();
    copy = d.file;
  }
  return commit_transcript(d.path, serialize(copy));
}

void persist_logged(DiscussionDoc& d) {
  if (Status err = persist(d); !err) logger("discuss")->error("discussion persist failed: {}", err.error());
}

Result<std::shared_ptr<DiscussionDoc>> open_ddoc(const std::string& doc_path, const std::string& id) {
  if (Status checked = checked_id(id); !checked) return Err{checked.error()};
  Result<std::string> folder = discussions_dir(doc_path);
  if (!folder) return Err{folder.error()};
  const std::string path = file_path(*folder, id);
  const std::shared_ptr<FileGuard> g = guard_of(path);
  // Held from the lookup until the new copy is registered. Without it two callers could both find
  // the slot empty and each build a copy, and their turns would then part ways.
  std::lock_guard io(g->io);
  // The copy in memory wins over the file, as it may hold turns not saved yet.
  if (std::shared_ptr<DiscussionDoc> held = upgrade(*g)) return held;
  Result<DiscussionFile> f = read_file(*folder, id);
  if (!f) return Err{f.error()};
  auto d = std::make_shared<DiscussionDoc>(path, doc_path, std::move(*f));
  std::lock_guard slot(g->slot_mu);
  g->doc = d;
  return d;
}

// Writes nothing; the file first appears with a persist. The guard keeps only a weak reference, so
// the caller must hold the returned pointer for later lookups to find this copy.
std::shared_ptr<DiscussionDoc> adopt_ddoc(const std::string& doc_path, DiscussionFile file) {
  Result<std::string> folder = discussions_dir(doc_path);
  const std::string path = file_path(folder ? *folder : std::string(), file.id);
  auto d = std::make_shared<DiscussionDoc>(path, doc_path, std::move(file));
  const std::shared_ptr<FileGuard> g = guard_of(path);
  std::lock_guard slot(g->slot_mu);
  g->doc = d;
  return d;
}

std::shared_ptr<DiscussionDoc> live_doc(const std::string& path) { return upgrade(*guard_of(path)); }

Status write_file(const std::string& doc_path, const std::string& id, const DiscussionFile& disk,
                  const std::string& anchor, const std::string& anchor_title) {
  Result<std::string> folder = discussions_dir(doc_path);
  if (!folder) return Err{folder.error()};
  const std::string path = file_path(*folder, id);
  const std::shared_ptr<FileGuard> g = guard_of(path);
  std::lock_guard io(g->io);
  if (discarded_locked(*g, path)) return {};
  const std::shared_ptr<DiscussionDoc> held = upgrade(*g);
  DiscussionFile copy = disk;
  std::string old_anchor, old_title;
  if (held) {
    std::lock_guard data(held->data_mu);
    old_anchor = std::exchange(held->file.anchor, anchor);
    old_title = std::exchange(held->file.anchor_title, anchor_title);
    held->file.updated_at = now_iso();
    // Replaces the whole of `disk`, which may have been read before the latest turns were added.
    copy = held->file;
  } else {
    copy.anchor = anchor;
    copy.anchor_title = anchor_title;
    copy.updated_at = now_iso();
  }
  Status written = commit_transcript(path, serialize(copy));
  // Only the shared copy needs undoing. Moving from n1 to n2 with a failed write puts n1 back, and
  // since just the two anchor fields are restored, turns added during the write are kept.
  if (!written && held) {
    std::lock_guard data(held->data_mu);
    held->file.anchor = old_anchor;
    held->file.anchor_title = old_title;
  }
  return written;
}

}  // namespace plumeo::discuss
