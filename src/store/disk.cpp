#include "store/disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>

#include "util/fsio.h"
#include "util/utf8.h"

namespace plumeo::store {
namespace {

std::mutex g_mu;  // guards g_saves; never held while a file is read or written
std::map<std::string, DiskState> g_saves;
std::atomic<uint64_t> g_temp_serial{0};

std::string key(const std::string& path) { return lossy_utf8(path); }

}  // namespace

void record_disk_state(const std::string& path, std::string_view bytes) {
  const Digest d = sha256(bytes);
  std::lock_guard lock(g_mu);
  g_saves[key(path)] = DiskState{d, std::nullopt, std::nullopt, std::nullopt};
}

void forget_expected_disk_state(const std::string& path) {
  std::lock_guard lock(g_mu);
  g_saves[key(path)].expected.reset();
}

bool matches_known_disk_state(const std::string& path) {
  std::string error;
  const std::optional<std::string> bytes = read_file(path, error);
  const std::optional<Digest> d = bytes ? std::optional(sha256(*bytes)) : std::nullopt;
  std::lock_guard lock(g_mu);
  DiskState& s = g_saves[key(path)];
  if (d && (s.known == d || s.expected == d)) return true;
  s.observed = DiskSeen{d};
  return false;
}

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
  const std::filesystem::path t(target);
  const std::string name = t.filename().string();
  if (name.empty() || name == "." || name == "..") {
    error = "write target has no file name";
    return std::nullopt;
  }
  const std::string prefix = (t.parent_path() / name).string() + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 128; ++attempt) {
    const std::string staging = prefix + std::to_string(++g_temp_serial) + ".tmp~";
    const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return Staging{staging, fd};
    if (errno != EEXIST) {
      error = errno_text(errno);
      return std::nullopt;
    }
  }
  error = "could not allocate a unique staging file";
  return std::nullopt;
}

std::optional<std::string> atomic_write(const std::string& path, std::string_view bytes, bool check) {
  const auto failed = [&](const std::string& error) {
    forget_expected_disk_state(path);
    return "vx:write-failed " + lossy_utf8(path) + ": " + error;
  };
  {
    std::lock_guard lock(g_mu);
    g_saves[key(path)].expected = sha256(bytes);
  }
  std::string error;
  const std::optional<Staging> staging = create_atomic_temp(path, error);
  if (!staging) return failed(error);

  int err = write_all(staging->fd, bytes);
  if (!err && ::fsync(staging->fd) != 0) err = errno;
  if (::close(staging->fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(staging->path.c_str());
    return failed(errno_text(err));
  }
  if (check && !matches_known_disk_state(path)) {
    ::unlink(staging->path.c_str());
    forget_expected_disk_state(path);
    return "vx:external-change";
  }
  if (::rename(staging->path.c_str(), path.c_str()) != 0) {
    err = errno;
    ::unlink(staging->path.c_str());
    return failed(errno_text(err));
  }
  // The rename itself must survive a power cut, so the folder is flushed too.
  // The new content is already in place: a failed flush is not a failed save.
  sync_dir(parent_folder(path));
  record_disk_state(path, bytes);
  return std::nullopt;
}

}  // namespace plumeo::store
