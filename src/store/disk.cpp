#include "store/disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "journal.h"
#include "parse.h"
#include "store/overlapped.h"
#include "util/fsio.h"
#include "util/log.h"
#include "util/utf8.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;

// Process-wide, as the watcher's thread and every store that reaches a path
// must agree on what this process last read from or wrote to it.
std::mutex g_mu;  // guards g_saves; never held while a file is read or written
std::map<std::string, DiskState> g_saves;

std::string key(const std::string& path) { return lossy_utf8(path); }

// ---- What is in the file: the kept texts, or a fingerprint ----

// Reads a file alongside the pieces of a text, as long as they agree.
class FileCursor {
 public:
  explicit FileCursor(int fd) : fd_(fd), buf_(1 << 18) {}
  void take(std::string_view piece) {
    while (same_ && !piece.empty()) {
      if (at_ == end_ && !fill()) {
        same_ = false;  // the file ends (or fails) before the text does
        return;
      }
      const size_t n = std::min(piece.size(), end_ - at_);
      same_ = std::memcmp(piece.data(), buf_.data() + at_, n) == 0;
      piece.remove_prefix(n);
      at_ += n;
    }
  }
  // True when every byte agreed and the file has no more.
  bool same_to_the_end() { return same_ && at_ == end_ && !fill() && !failed_; }

 private:
  bool fill() {
    ssize_t n;
    do n = ::read(fd_, buf_.data(), buf_.size());
    while (n < 0 && errno == EINTR);
    at_ = 0;
    end_ = n > 0 ? static_cast<size_t>(n) : 0;
    failed_ = failed_ || n < 0;
    return n > 0;
  }

  int fd_;
  std::vector<char> buf_;
  size_t at_ = 0, end_ = 0;
  bool same_ = true, failed_ = false;
};

using Kept = std::vector<std::shared_ptr<const WrittenText>>;

// The texts kept for a file, taken under the lock so a check can compare
// them on its own thread.
Kept kept_texts(const std::string& path) {
  std::lock_guard lock(g_mu);
  Kept out;
  if (const auto it = g_saves.find(key(path)); it != g_saves.end())
    for (const auto& t : {it->second.known_text.lock(), it->second.expected_text.lock()})
      if (t) out.push_back(t);
  return out;
}

// True when the file's bytes are exactly one of the kept texts, compared
// section by section as they are written out: no copy, no fingerprint.
bool fd_is_one_of(int fd, const Kept& kept) {
  for (const auto& text : kept) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    FileCursor file(fd);
    serialize_pieces(text->order, text->had_bom, [&](std::string_view piece) { file.take(piece); });
    if (file.same_to_the_end()) return true;
  }
  return false;
}

// True when the digest seen is the known or the expected content; otherwise
// records it as `observed`.
bool matches_known(const std::string& path, const std::optional<Digest>& d) {
  std::lock_guard lock(g_mu);
  DiskState& s = g_saves[key(path)];
  if (d && (s.known == d || s.expected == d)) return true;
  s.observed = DiskSeen{d};
  return false;
}

// ---- One look at the file ----

// The file's identity, size and times: any write moves its change time, so
// two equal stamps mean nothing wrote the file between the two looks.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0, ctime_ns = 0;
  bool operator==(const Stamp&) const = default;
};

int64_t nanos(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

std::optional<Stamp> stamp_of(int rc, const struct stat& st) {
  if (rc != 0) return std::nullopt;
  return Stamp{st.st_dev, st.st_ino, st.st_size, nanos(st.st_mtim), nanos(st.st_ctim)};
}

std::optional<Stamp> stamp(const std::string& path) {
  struct stat st {};
  return stamp_of(::stat(path.c_str(), &st), st);
}

std::optional<Stamp> stamp(int fd) {
  struct stat st {};
  return stamp_of(::fstat(fd, &st), st);
}

// An open descriptor, closed however the scope ends.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  int fd_ = -1;
};

// One look at the file: opened once, so that what was checked is the very
// file a save's rename then replaces, kept open across it.
struct Look {
  OwnedFd fd;                  // not open: the file could not be read
  std::optional<Stamp> stamp;  // taken before it was read
  bool kept = false;           // it holds a text we kept; else its digest:
  std::optional<Digest> seen;
};

Look look_at(const std::string& path, const Kept& kept) {
  Look look;
  std::string error;
  look.fd = OwnedFd(open_ordinary(path, kMaxReadBytes, error));
  if (look.fd.get() < 0) return look;
  look.stamp = stamp(look.fd.get());
  look.kept = fd_is_one_of(look.fd.get(), kept);
  // Streamed: a check of a book-length file needs no copy of it.
  if (!look.kept && ::lseek(look.fd.get(), 0, SEEK_SET) == 0) look.seen = sha256_of_fd(look.fd.get());
  return look;
}

bool shows_known(const std::string& path, const Look& look) { return look.kept || matches_known(path, look.seen); }

// The check before the rename. The look taken while the new version was
// written must show what we know; and since any write moves a file's status,
// an unmoved status means nothing wrote the file after that look. When it
// moved, the file now there is looked at again.
bool still_known(const std::string& path, Look& look) {
  if (!shows_known(path, look)) return false;
  if (look.stamp && stamp(path) == look.stamp) return true;
  look = look_at(path, kept_texts(path));
  return shows_known(path, look);
}

// ---- The rename, and what raced it ----

// Puts the staging file in the target's place. With a target there, the
// two are exchanged, so that the file replaced, whatever stands there by
// then, is still at hand under the staging name; it is opened into
// `replaced`, then removed. Where exchanging is not possible (no target, a
// file system without it) a plain rename. errno or 0.
int put_in_place(const std::string& staging, const std::string& target, OwnedFd& replaced) {
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    replaced = OwnedFd(::open(staging.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    ::unlink(staging.c_str());
    return 0;
  }
  return ::rename(staging.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// Leases tell whether anyone holds a file open for writing: a read lease is
// refused while someone does. Nothing else can open the replaced file by
// name, so once the lease is granted no more bytes will reach it. Waits a
// few milliseconds at most; where leases are not ours to take (another
// owner's file, a file system without them) it does not wait.
void wait_for_writers(int fd) {
  constexpr auto kLongest = std::chrono::milliseconds(50);
  const auto until = std::chrono::steady_clock::now() + kLongest;
  for (auto pause = std::chrono::microseconds(50);; pause = std::min(pause * 2, std::chrono::microseconds(2000))) {
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      return;
    }
    if (errno != EAGAIN || std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(pause);
  }
}

// The bytes another program put in the file a save just replaced, after
// the check and before (or around) the rename: written into the file we
// checked, or a file of its own renamed there. Gone from the path, so they
// must be kept elsewhere. Nothing when the file holds what we knew.
std::optional<std::string> written_since(const Look& look, const OwnedFd& replaced, const std::string& path,
                                         const Kept& kept) {
  const int fd = replaced.get() >= 0 ? replaced.get() : look.fd.get();
  if (fd < 0 || !look.stamp) return std::nullopt;
  wait_for_writers(fd);
  const std::optional<Stamp> now = stamp(fd);
  if (!now) return std::nullopt;
  // The same file, unwritten: its change time moved when the rename
  // unlinked it, but a write moves its modification time, an append its size.
  if (now->dev == look.stamp->dev && now->ino == look.stamp->ino && now->size == look.stamp->size &&
      now->mtime_ns == look.stamp->mtime_ns)
    return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fd_is_one_of(fd, kept)) return std::nullopt;
  if (::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
  std::string bytes;
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || bytes.size() + static_cast<size_t>(n) > kMaxReadBytes) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  const DiskState s = disk_state(path);
  const Digest d = sha256(bytes);
  if (s.known == d || s.expected == d) return std::nullopt;
  return bytes;
}

// ---- The table's side of a write ----

// A write in progress: from here a check knows the new content as ours.
void expect(const std::string& path, const Outgoing& out, const Digest& digest) {
  std::lock_guard lock(g_mu);
  DiskState& s = g_saves[key(path)];
  if (out.text) s.expected_text = out.text;
  else s.expected = digest;
}

// A write done: the new content is what the file holds, and nothing else.
void record_written(const std::string& path, const Outgoing& out, const Digest& digest) {
  if (!out.text) return record_disk_state(path, digest);
  std::lock_guard lock(g_mu);
  DiskState fresh;
  fresh.known_text = out.text;
  g_saves[key(path)] = std::move(fresh);
}

// The steps of every write of a document, in order.
Status write_whole(const std::string& path, const Outgoing& out, bool check, std::string* theirs) {
  const auto failed = [&](const std::string& error) -> Status {
    forget_expected_disk_state(path);
    return Err{"vx:write-failed " + lossy_utf8(path) + ": " + error};
  };
  // Stage beside the file the path names (a symlink's target).
  std::string error;
  const std::optional<std::string> target = write_target(path, error);
  if (!target) return failed(error);
  const std::optional<Staging> staging = create_atomic_temp(*target, error);
  if (!staging) return failed(error);

  // Write and fsync; a check looks at the file in place meanwhile.
  const Kept kept = check ? kept_texts(path) : Kept{};
  Look look;
  const std::function<void()> look_in_place = [&] { look = look_at(path, kept); };
  const Flushed flushed = write_and_flush(staging->fd, out, check ? look_in_place : nullptr);
  int err = flushed.err;
  if (::close(staging->fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(staging->path.c_str());
    return failed(errno_text(err));
  }
  expect(path, out, flushed.digest);

  // The check before the rename: the file there is still the one we know.
  if (check && !still_known(path, look)) {
    ::unlink(staging->path.c_str());
    forget_expected_disk_state(path);
    return Err{"vx:external-change"};
  }

  // Rename, then hand back whatever came after the look: it went into the
  // file just replaced.
  OwnedFd replaced;
  if ((err = put_in_place(staging->path, *target, replaced))) {
    ::unlink(staging->path.c_str());
    return failed(errno_text(err));
  }
  if (check) {
    std::optional<std::string> lost = written_since(look, replaced, path, kept);
    if (lost && theirs) *theirs = std::move(*lost);
  }

  // The rename itself must survive a power cut, so the folder is flushed too.
  // The new content is already in place: a failed flush is not a failed save.
  sync_dir(parent_folder(*target));
  record_written(path, out, flushed.digest);
  return {};
}

// ---- Staging files left by a killed save ----

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process owning a staging file of ours: ".plumeo-PID-RANDOM.tmp~", or
// the older "NAME.PID.N.tmp~" beside the document NAME.
std::optional<pid_t> staging_owner(std::string_view name, const std::optional<std::string>& doc_name) {
  if (const std::optional<pid_t> pid = temp_owner(name)) return pid;
  if (!doc_name || !name.starts_with(*doc_name + ".") || !name.ends_with(".tmp~")) return std::nullopt;
  name.remove_prefix(doc_name->size() + 1);
  name.remove_suffix(std::string_view(".tmp~").size());
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || !all_digits(name.substr(0, dot)) || !all_digits(name.substr(dot + 1)))
    return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dot, pid);
  return ec == std::errc() && pid > 0 ? std::optional(pid) : std::nullopt;
}

// Signal 0 probes without disturbing; a process we may not signal is alive.
bool process_gone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

void remove_if_stale(const fs::directory_entry& entry, const std::optional<std::string>& doc_name) {
  const std::optional<pid_t> pid = staging_owner(entry.path().filename().string(), doc_name);
  std::error_code ec;
  if (!pid || entry.symlink_status(ec).type() != fs::file_type::regular || !process_gone(*pid)) return;
  if (fs::remove(entry.path(), ec))
    logger("store")->info("removed {}, left by process {} which is gone", lossy_utf8(entry.path().string()), *pid);
}

}  // namespace

void record_disk_state(const std::string& path, std::string_view bytes) { record_disk_state(path, sha256(bytes)); }

void record_disk_state(const std::string& path, const Digest& digest) {
  std::lock_guard lock(g_mu);
  DiskState fresh;
  fresh.known = digest;
  g_saves[key(path)] = std::move(fresh);
}

void forget_expected_disk_state(const std::string& path) {
  std::lock_guard lock(g_mu);
  DiskState& s = g_saves[key(path)];
  s.expected.reset();
  s.expected_text.reset();
}

bool matches_known_disk_state(const std::string& path) { return shows_known(path, look_at(path, kept_texts(path))); }

DiskState disk_state(const std::string& path) {
  std::lock_guard lock(g_mu);
  const auto it = g_saves.find(key(path));
  return it == g_saves.end() ? DiskState{} : it->second;
}

void observe_disk_state(const std::string& path, const Digest& digest) {
  std::lock_guard lock(g_mu);
  g_saves[key(path)].observed = DiskSeen{digest};
}

void acknowledge_observed(const std::string& path) {
  std::lock_guard lock(g_mu);
  DiskState& s = g_saves[key(path)];
  s.acknowledged = s.observed;
}

std::optional<Staging> create_atomic_temp(const std::string& target, std::string& error) {
  const std::optional<TempFile> temp = create_temp_beside(target, error);
  if (!temp) return std::nullopt;
  return Staging{temp->path, temp->fd};
}

Status atomic_write(const std::string& path, std::string_view bytes, bool check, std::string* theirs) {
  return write_whole(path, {bytes, nullptr}, check, theirs);
}

Status atomic_write(const std::string& path, std::shared_ptr<const WrittenText> text, bool check,
                    std::string* theirs) {
  return write_whole(path, {{}, std::move(text)}, check, theirs);
}

std::optional<std::string> document_path(const std::string& path, std::string& error) {
  std::optional<std::string> target = write_target(path, error);
  if (!target) return std::nullopt;
  if (Status readable = check_readable(*target, kMaxReadBytes); !readable) {
    error = readable.error();
    return std::nullopt;
  }
  return target;
}

void remove_stale_temps(const std::string& doc_path) {
  const fs::path doc(doc_path);
  const std::string doc_name = doc.filename().string();
  std::error_code ec, sidecar_ec;
  for (fs::directory_iterator it(parent_folder(doc_path), ec), end; !ec && it != end; it.increment(ec))
    remove_if_stale(*it, doc_name);
  const std::optional<std::string> sidecar = sidecar_dir(doc_path);
  if (!sidecar) return;
  for (fs::recursive_directory_iterator it(*sidecar, sidecar_ec), end; !sidecar_ec && it != end;
       it.increment(sidecar_ec))
    remove_if_stale(*it, std::nullopt);
}

}  // namespace plumeo::store
