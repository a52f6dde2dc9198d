/*
 * Stores claimed text as one JSON object per line, so that it outlasts the process until it is
 * confirmed or captured elsewhere. A claim is appended and synced, while removal reads all rows,
 * filters them and replaces or deletes the file. The lock lives on a separate file because a
 * rewrite renames a new file over the ledger, and a lock on the replaced one would exclude nobody
 * who opens the path afterwards. read_pending_injects takes no lock itself; the Ledger methods
 * hold both around it.
 */
#include "api/ledger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "util/folders.h"
#include "util/fsio.h"
#include "util/log.h"

namespace plumeo::api {
namespace {

constexpr const char* kLedgerName = "pending-injects.jsonl";

// The ledger path with its extension replaced.
std::string sibling(const std::string& path, const char* extension) {
  // "pending-injects.jsonl" is cut after its last dot, so "lock" gives "pending-injects.lock". The
  // path must contain a dot: without one, npos + 1 is 0 and only the extension remains.
  return path.substr(0, path.rfind('.') + 1) + extension;
}

// The whole-file lock of pending-injects.lock; closing the file releases it.
class FileLock {
 public:
  // Blocks until the lock is free. A failure does not throw: it leaves fd_ at -1 and the reason in
  // error_, so callers must ask held() before touching the ledger.
  explicit FileLock(const std::string& ledger) {
    fd_ = ::open(sibling(ledger, "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      error_ = errno_text(errno);
      return;
    }
    int r;
    // A signal can interrupt the wait; that is no failure, so the call is repeated.
    do r = ::flock(fd_, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
      error_ = errno_text(errno);
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice and give up the lock while the other object still
  // counts on it.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// lock_ledger: the file lock, or nothing (logged).
std::optional<std::unique_ptr<FileLock>> lock_ledger(const std::string& ledger) {
  // On the heap because FileLock can be neither copied nor moved, yet has to be handed to the
  // caller.
  auto lock = std::make_unique<FileLock>(ledger);
  if (lock->held()) return lock;
  logger("api")->warn("pending-inject ledger lock failed: {}", lock->error());
  return std::nullopt;
}

// Indent -1 keeps the row on one line, and line breaks inside strings are written as escapes, so
// one row is exactly one line. Invalid UTF-8 is replaced instead of throwing.
std::string line_of(const Json& row) {
  return row.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives 0, not a huge unsigned number.
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

// The fallback also covers a member of another type, and a payload that is no object at all, where
// find gives end().
std::string string_or(const Json& payload, const char* key, const char* fallback) {
  const auto it = payload.find(key);
  return it != payload.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The kept rows through the temporary file and a rename; the ledger stays as
// it was on any failure.
void rewrite(const std::string& path, const std::vector<Json>& rows) {
  // In the ledger's own folder, so the rename stays within one file system and swaps the file in
  // one step.
  const std::string tmp = sibling(path, "jsonl.tmp");
  std::string bytes;
  for (const Json& row : rows) bytes += line_of(row);
  std::optional<std::string> err;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = errno_text(errno);
  } else {
    if (const int e = write_all(fd, bytes)) err = errno_text(e);
    // Synced before the rename, so that after a crash the ledger's name does not stand for rows
    // that had not reached the disk.
    if (!err && ::fsync(fd) != 0) err = errno_text(errno);
    ::close(fd);
    if (!err && std::rename(tmp.c_str(), path.c_str()) != 0) err = errno_text(errno);
  }
  if (err) logger("api")->warn("pending-inject ledger rewrite failed: {}", *err);
}

Status append_line(const std::string& path, const std::string& line) {
  std::string error;
  const std::optional<std::string> now = read_file(path, error);
  // A torn last line must not swallow the row after it.
  const bool torn = now && !now->empty() && now->back() != '\n';
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Err{"open pending ledger: " + errno_text(errno)};
  Status done;
  // After a torn `{"kind":"id` the newline comes first, leaving the fragment on a line of its own,
  // which the reader skips, and the new row whole.
  if (const int e = write_all(fd, (torn ? "\n" : "") + line)) done = Err{"write pending ledger: " + errno_text(e)};
  if (done && ::fsync(fd) != 0) done = Err{"sync pending ledger: " + errno_text(errno)};
  ::close(fd);
  return done;
}

}  // namespace

// A row without a string `run` or `ticket` gets "" in that place, so such rows can share a key.
RowKey row_key(const Json& row) { return {string_or(row, "run", ""), string_or(row, "ticket", "")}; }

std::string make_run_id() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
  return std::to_string(::getpid()) + "-" + std::to_string(ns);
}

std::optional<std::string> pending_inject_path() {
  const std::optional<std::string> folder = config_folder();
  if (!folder) return std::nullopt;
  return *folder + "/" + kLedgerName;
}

std::vector<Json> read_pending_injects(const std::string& path) {
  std::string error;
  const std::optional<std::string> text = read_file(path, error);
  std::vector<Json> rows;
  if (!text) return rows;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    // A last line without a newline still counts and runs to the end of the text.
    if (end == std::string::npos) end = text->size();
    Json row = Json::parse(text->begin() + start, text->begin() + end, nullptr, false);
    // Blank, torn or foreign lines are skipped; the next rewrite drops them.
    if (row.is_object()) rows.push_back(std::move(row));
    start = end + 1;
  }
  return rows;
}

Status Ledger::record(const std::string& ticket, const Json& payload) {
  if (!path_) return Err{"no config dir"};
  Json row;
  row["kind"] = string_or(payload, "kind", "idea");
  row["run"] = run_;
  row["text"] = string_or(payload, "text", "");
  row["ticket"] = ticket;
  row["ts"] = now_ms();
  // The guard is declared before the file lock, so the file lock is released first and the mutex
  // last.
  std::lock_guard guard(mu_);
  const auto lock = lock_ledger(*path_);
  if (!lock) return Err{"lock pending ledger"};
  return append_line(*path_, line_of(row));
}

// True means the pass ran under both locks, not that anything was removed.
template <class Keep>
bool Ledger::filter(Keep&& keep, const char* lock_warning) {
  if (!path_) return false;
  std::lock_guard guard(mu_);
  const auto lock = lock_ledger(*path_);
  if (!lock) {
    logger("api")->warn("{}", lock_warning);
    return false;
  }
  std::vector<Json> rows = read_pending_injects(*path_);
  const size_t before = rows.size();
  std::erase_if(rows, [&](const Json& row) { return !keep(row); });
  // With nothing to drop the file is left untouched, which spares a rewrite and a sync.
  if (rows.size() == before) return true;
  // No file and an empty ledger read the same, so the last row's removal deletes the file.
  if (rows.empty()) {
    std::remove(path_->c_str());
  } else {
    rewrite(*path_, rows);
  }
  return true;
}

void Ledger::remove(const std::string& ticket) {
  // Only this run's rows: a ticket number of an earlier run may repeat.
  const RowKey mine{run_, ticket};
  filter([&](const Json& row) { return row_key(row) != mine; },
         "pending-inject ledger not locked; leaving the rows for the next pass");
}

// Without a path the answer is an empty list, not nothing: nothing tells the caller to try again
// later.
std::optional<std::vector<Json>> Ledger::rows() {
  if (!path_) return std::vector<Json>{};
  std::lock_guard guard(mu_);
  const auto lock = lock_ledger(*path_);
  if (!lock) {
    logger("api")->warn("pending-inject ledger not locked; leaving the rescue for the next pass");
    return std::nullopt;
  }
  return read_pending_injects(*path_);
}

// The file is read afresh here. If rows() gave A and B and record() then added C, dropping A and B
// leaves C in place.
void Ledger::drop(const std::set<RowKey>& marked) {
  filter([&](const Json& row) { return !marked.contains(row_key(row)); },
         "pending-inject ledger not locked; leaving the rows for the next pass");
}

}  // namespace plumeo::api
