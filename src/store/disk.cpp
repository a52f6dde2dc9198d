#include "store/disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "journal.h"
#include "util/fsio.h"
#include "util/log.h"
#include "util/utf8.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;

std::mutex g_mu;  // guards g_saves; never held while a file is read or written
std::map<std::string, DiskState> g_saves;

std::string key(const std::string& path) { return lossy_utf8(path); }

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

// The file's identity, size and times: any write moves its change time, so
// two equal stamps mean nothing wrote the file between the two looks.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

std::optional<Stamp> stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Runs a task on its own thread (or at once when no thread can be had),
// joined however the caller's scope ends.
class Background {
 public:
  explicit Background(std::function<void()> task) : task_(std::move(task)) {
    try {
      thread_ = std::thread(task_);
    } catch (const std::system_error&) {
      task_();
    }
  }
  ~Background() { wait(); }
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::function<void()> task_;
  std::thread thread_;
};

// Streamed: a check of a book-length file needs no copy of it.
std::optional<Digest> digest_of_file(const std::string& path) {
  std::string error;
  const int fd = open_ordinary(path, kMaxReadBytes, error);
  if (fd < 0) return std::nullopt;
  std::optional<Digest> d = sha256_of_fd(fd);
  ::close(fd);
  return d;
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
  g_saves[key(path)] = DiskState{digest, std::nullopt, std::nullopt, std::nullopt};
}

void forget_expected_disk_state(const std::string& path) {
  std::lock_guard lock(g_mu);
  g_saves[key(path)].expected.reset();
}

bool matches_known_disk_state(const std::string& path) { return matches_known(path, digest_of_file(path)); }

DiskState disk_state(const std::string& path) {
  std::lock_guard lock(g_mu);
  const auto it = g_saves.find(key(path));
  return it == g_saves.end() ? DiskState{} : it->second;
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

struct PendingCheck::Look {
  std::optional<Stamp> stamp;  // taken before the file is read
  std::optional<Digest> seen;
  std::optional<Background> task;
};

PendingCheck::PendingCheck(const std::string& path) : look_(std::make_unique<Look>()) {
  look_->task.emplace([look = look_.get(), path] {
    look->stamp = stamp(path);
    look->seen = digest_of_file(path);
  });
}

PendingCheck::~PendingCheck() = default;

const PendingCheck::Look& PendingCheck::found() {
  look_->task->wait();
  return *look_;
}

namespace {

std::optional<std::string> write_whole(const std::string& path, std::string_view bytes, PendingCheck* check) {
  const auto failed = [&](const std::string& error) {
    forget_expected_disk_state(path);
    return "vx:write-failed " + lossy_utf8(path) + ": " + error;
  };
  std::string error;
  const std::optional<std::string> target = write_target(path, error);
  if (!target) return failed(error);
  const std::optional<Staging> staging = create_atomic_temp(*target, error);
  if (!staging) return failed(error);

  // The new bytes' fingerprint is made on one core while the other copies
  // them out; the flush then waits on the disk while the check is finished.
  Digest digest;
  Background fingerprint([&digest, bytes] { digest = sha256(bytes); });
  int err = write_all(staging->fd, bytes);
  bool unchanged = true;
  std::optional<Stamp> checked;
  {
    int flushed = 0;
    std::optional<Background> flush;
    if (!err) flush.emplace([&flushed, fd = staging->fd] { flushed = ::fsync(fd) == 0 ? 0 : errno; });
    fingerprint.wait();
    {
      std::lock_guard lock(g_mu);
      g_saves[key(path)].expected = digest;
    }
    if (check) {
      const PendingCheck::Look& look = check->found();
      checked = look.stamp;
      unchanged = matches_known(path, look.seen);
    }
    if (flush) {
      flush->wait();
      if (!err) err = flushed;
    }
  }
  if (::close(staging->fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(staging->path.c_str());
    return failed(errno_text(err));
  }
  if (check && unchanged && (!checked || stamp(path) != checked)) unchanged = matches_known_disk_state(path);
  if (!unchanged) {
    ::unlink(staging->path.c_str());
    forget_expected_disk_state(path);
    return "vx:external-change";
  }
  if (::rename(staging->path.c_str(), target->c_str()) != 0) {
    err = errno;
    ::unlink(staging->path.c_str());
    return failed(errno_text(err));
  }
  // The rename itself must survive a power cut, so the folder is flushed too.
  // The new content is already in place: a failed flush is not a failed save.
  sync_dir(parent_folder(*target));
  record_disk_state(path, digest);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> atomic_write(const std::string& path, std::string_view bytes, bool check) {
  std::optional<PendingCheck> pending;
  if (check) pending.emplace(path);
  return write_whole(path, bytes, pending ? &*pending : nullptr);
}

std::optional<std::string> atomic_write(const std::string& path, std::string_view bytes, PendingCheck& check) {
  return write_whole(path, bytes, &check);
}

std::optional<std::string> document_path(const std::string& path, std::string& error) {
  std::optional<std::string> target = write_target(path, error);
  if (!target) return std::nullopt;
  if (std::optional<std::string> refusal = refusal_to_read(*target, kMaxReadBytes)) {
    error = std::move(*refusal);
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
