#include "util/fsio.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <vector>

#include "util/utf8.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;

// create_temp_beside builds names from these and temp_owner takes them apart, so the two must
// change together.
constexpr std::string_view kTempPrefix = ".plumeo-";
constexpr std::string_view kTempSuffix = ".tmp~";
// 16 hex digits of 4 bits each use up the 64 bits random_hex draws.
constexpr size_t kTempRandomDigits = 16;

std::string not_ordinary(mode_t mode) {
  if (S_ISDIR(mode)) return errno_text(EISDIR);
  const char* kind = S_ISFIFO(mode)                   ? "a FIFO"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                     : S_ISSOCK(mode)                 ? "a socket"
                                                      : "of an unknown kind";
  return std::string("not an ordinary file (") + kind + ")";
}

std::string too_large(uint64_t limit) {
  // Shifting by 20 turns bytes into units of 1,048,576, so the default limit shows as 512.
  return "the file is larger than the " + std::to_string(limit >> 20) + " MB limit";
}

// Reads to the end, never past `limit` bytes: the file may grow while we read.
std::optional<std::string> read_all(int fd, uint64_t limit, std::string& error) {
  // Running out of memory becomes an error text, so read_file still gets to close the descriptor.
  try {
    std::string data;
    struct stat st {};
    // The size is a hint for the reservation; the loop reads on until read returns 0.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) return data;
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno_text(errno);
        return std::nullopt;
      }
      // Tested before the append, so data never grows past the limit, and a file of exactly that
      // size is accepted.
      if (data.size() + static_cast<size_t>(n) > limit) {
        error = too_large(limit);
        return std::nullopt;
      }
      data.append(buf, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    error = "not enough memory to read the file";
    return std::nullopt;
  }
}

// True when the open file is an ordinary one within `limit` bytes; else it
// is closed, with `error` saying why.
bool ordinary_or_closed(int fd, uint64_t limit, std::string& error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) error = errno_text(errno);
  else if (!S_ISREG(st.st_mode)) error = not_ordinary(st.st_mode);
  else if (static_cast<uint64_t>(st.st_size) > limit) error = too_large(limit);
  else return true;
  ::close(fd);
  return false;
}

std::string random_hex() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    std::random_device rd;
    bits = (uint64_t{rd()} << 32) ^ rd();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(kTempRandomDigits, '0');
  for (size_t i = 0; i < kTempRandomDigits; ++i, bits >>= 4) out[i] = kHex[bits & 0xf];
  return out;
}

// The staging file takes the target's owner first (a change of owner clears
// the set-id bits), then its mode. Where giving the file away is not
// permitted the group alone may be; where nothing is, the file stays the
// writer's and 0600, never more open than the target.
void take_owner_and_mode(int fd, const struct stat& target) {
  // An owner of -1 leaves the owner as it is and changes the group alone.
  if (::fchown(fd, target.st_uid, target.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), target.st_gid);
  (void)!::fchmod(fd, target.st_mode & 07777);
}

}  // namespace

std::string errno_text(int err) { return std::strerror(err) + std::string(" (os error ") + std::to_string(err) + ")"; }

int open_ordinary(const std::string& path, uint64_t limit, std::string& error) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno_text(errno);
    return -1;
  }
  if (!ordinary_or_closed(fd, limit, error)) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Status check_readable(const std::string& path, uint64_t limit) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) return Err{not_ordinary(st.st_mode)};
  if (static_cast<uint64_t>(st.st_size) > limit) return Err{too_large(limit)};
  return {};
}

std::optional<std::string> read_file(const std::string& path, std::string& error, uint64_t limit) {
  const int fd = open_ordinary(path, limit, error);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> data = read_all(fd, limit, error);
  ::close(fd);
  return data;
}

std::optional<std::string> read_text_file(const std::string& path, std::string& error) {
  std::optional<std::string> text = read_file(path, error);
  if (text && !is_valid_utf8(*text)) {
    error = kNotUtf8;
    return std::nullopt;
  }
  return text;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int sync_dir(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // errno is saved before close, which could overwrite it.
  const int rc = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return rc;
}

std::string parent_folder(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

int make_dirs(const std::string& folder) {
  // The missing folders, innermost first, up to the first one that exists.
  std::vector<fs::path> missing;
  fs::path at = fs::path(folder).lexically_normal();
  if (!at.empty() && !at.has_filename()) at = at.parent_path();  // "a/b/" names "a/b"
  struct stat st {};
  while (!at.empty() && ::stat(at.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    missing.push_back(at);
    if (at == at.parent_path()) break;
    at = at.parent_path();
  }
  if (missing.empty()) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (!at.empty() && !S_ISDIR(st.st_mode)) return ENOTDIR;
  const bool closed = !at.empty() && (st.st_mode & 077) == 0;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), new_folder_mode(closed)) != 0 && errno != EEXIST) return errno;
  return 0;
}

bool closed_to_others(const std::string& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0;
}

bool closed_to_others(int dir_fd) {
  struct stat st {};
  return ::fstat(dir_fd, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0;
}

int open_for_append(const std::string& path, mode_t mode, std::string& error) {
  // O_NONBLOCK: a FIFO must not wait for a reader; O_NOFOLLOW: a link planted
  // here would send our lines to wherever it points.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                        mode);
  if (fd < 0) {
    // A link (ELOOP) or a FIFO without a reader (ENXIO) says what it is.
    const int err = errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) error = errno_text(err);
    else error = S_ISLNK(st.st_mode) ? "not an ordinary file (a symbolic link)" : not_ordinary(st.st_mode);
    return -1;
  }
  return ordinary_or_closed(fd, UINT64_MAX, error) ? fd : -1;
}

std::optional<std::string> write_target(const std::string& path, std::string& error) {
  std::string at = path;
  // The hop count ends a loop of links, such as a to b to a, with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // Missing (a new file) or anything but a link: this is where the bytes go.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf);
    // readlink cuts a long target short without an error, so a full buffer is treated as too long.
    if (n < 0 || static_cast<size_t>(n) == sizeof buf) {
      error = errno_text(n < 0 ? errno : ENAMETOOLONG);
      return std::nullopt;
    }
    const std::string link(buf, static_cast<size_t>(n));
    // A relative link counts from the folder that holds it: /a/x pointing to ../b/y leads to
    // /a/../b/y.
    at = link.starts_with('/') ? link : (fs::path(at).parent_path() / link).string();
  }
  error = errno_text(ELOOP);
  return std::nullopt;
}

std::optional<TempFile> create_temp_beside(const std::string& target, std::string& error) {
  const fs::path t(target);
  const fs::path name = t.filename();
  if (name.empty() || name == "." || name == "..") {
    error = "write target has no file name";
    return std::nullopt;
  }
  // A link still here is one to replace, not to follow: nothing of it is kept.
  struct stat st {};
  const bool exists = ::lstat(target.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
  if (exists && !S_ISREG(st.st_mode)) {
    error = not_ordinary(st.st_mode);
    return std::nullopt;
  }
  // Replacing a file: private until it has the target's owner and mode. A
  // new one in a folder closed to others is closed too.
  const mode_t create_mode = exists ? 0600 : new_file_mode(closed_to_others(parent_folder(target)));
  const std::string prefix =
      (t.parent_path() / (std::string(kTempPrefix) + std::to_string(::getpid()) + "-")).string();
  for (int attempt = 0; attempt < 128; ++attempt) {
    const std::string path = prefix + random_hex() + std::string(kTempSuffix);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode);
    if (fd >= 0) {
      if (exists) take_owner_and_mode(fd, st);
      return TempFile{path, fd};
    }
    if (errno != EEXIST) {
      error = errno_text(errno);
      return std::nullopt;
    }
  }
  error = "could not allocate a unique staging file";
  return std::nullopt;
}

std::optional<pid_t> temp_owner(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return std::nullopt;
  name.remove_prefix(kTempPrefix.size());
  name.remove_suffix(kTempSuffix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || name.size() - dash - 1 != kTempRandomDigits) return std::nullopt;
  for (const char c : name.substr(dash + 1))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  // The number must run right up to the dash: "12" before it gives 12, while "12x", an empty
  // string and "0" are refused.
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

Status replace_file(const std::string& path, std::string_view bytes, Links links) {
  std::string error;
  const std::optional<std::string> target = links == Links::follow ? write_target(path, error) : path;
  if (!target) return Err{error};
  const std::optional<TempFile> temp = create_temp_beside(*target, error);
  if (!temp) return Err{error};
  int err = write_all(temp->fd, bytes);
  if (!err && ::fsync(temp->fd) != 0) err = errno;
  if (::close(temp->fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp->path.c_str(), target->c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp->path.c_str());  // a failed write leaves nothing half-written behind
    return Err{errno_text(err)};
  }
  // The new content is in place; a failed flush of the folder is not a failed write.
  sync_dir(parent_folder(*target));
  return {};
}

}  // namespace plumeo
