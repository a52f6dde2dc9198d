/*
 * Reads, writes, lists and removes files through an open directory descriptor, so renaming or
 * swapping the folder's path later does not redirect the work. O_NOFOLLOW guards only the last
 * component of a name, so Folder's methods expect single names without slashes; a longer path is
 * split by inside_parts and walked one child at a time by remove_inside. Fd closes its descriptor
 * on every way out, early error returns included.
 */
#include "materials/confined.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/fsio.h"

namespace plumeo::materials {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// With O_CREAT, O_EXCL fails with EEXIST if the name is taken, even by a dangling link; replace
// relies on that.
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

Result<std::string> read_all(int fd, size_t limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Err{errno_text(errno)};
  if (!S_ISREG(st.st_mode)) return Err{"not an ordinary file"};
  // Refused before any memory is reserved. The limit itself is allowed: with a limit of 100, a
  // file of 100 bytes passes and one of 101 does not.
  if (static_cast<uint64_t>(st.st_size) > limit) return Err{"file too large"};
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err{errno_text(errno)};
    }
    // The file may grow after fstat: the limit holds for what is read.
    if (data.size() + static_cast<size_t>(n) > limit) return Err{"file too large"};
    data.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

Fd::~Fd() { close(); }

int Fd::close() {
  if (fd_ < 0) return 0;
  // The field is cleared before the result is known, so the destructor cannot close the same
  // number again after it was reused for another file.
  const int rc = ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
  return rc;
}

Result<Folder> Folder::open(const std::string& path) {
  const int fd = ::open(path.c_str(), kDirFlags);
  if (fd < 0) return Err{errno_text(errno)};
  return Folder(Fd(fd));
}

Result<Folder> Folder::child(std::string_view name, bool create) const {
  const std::string n(name);
  // A folder closed to others keeps what is made in it closed.
  if (create && ::mkdirat(fd_.get(), n.c_str(), new_folder_mode(closed_to_others(fd_.get()))) != 0 && errno != EEXIST)
    return Err{errno_text(errno)};
  // mkdirat's EEXIST was accepted above, so the name may be a file or a link; these flags refuse
  // both.
  const int fd = ::openat(fd_.get(), n.c_str(), kDirFlags | O_NOFOLLOW);
  if (fd < 0) return Err{errno_text(errno)};
  return Folder(Fd(fd));
}

Result<std::string> Folder::read(std::string_view name, size_t limit) const {
  // Non-blocking, so that a FIFO planted under the name cannot hang the read.
  Fd fd(::openat(fd_.get(), std::string(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return Err{errno_text(errno)};
  return read_all(fd.get(), limit);
}

Result<Fd> Folder::create(std::string_view name) const {
  Fd fd(::openat(fd_.get(), std::string(name).c_str(), kNewFileFlags, new_file_mode(closed_to_others(fd_.get()))));
  if (fd.get() < 0) return Err{errno_text(errno)};
  return fd;
}

int Folder::replace(std::string_view name, std::string_view staging, std::string_view bytes) const {
  const std::string stage(staging), target(name);
  const mode_t mode = new_file_mode(closed_to_others(fd_.get()));
  Fd fd(::openat(fd_.get(), stage.c_str(), kNewFileFlags, mode));
  if (fd.get() < 0 && errno == EEXIST) {
    // A leftover of an interrupted write, or something planted: never write through it.
    ::unlinkat(fd_.get(), stage.c_str(), 0);
    fd = Fd(::openat(fd_.get(), stage.c_str(), kNewFileFlags, mode));
  }
  if (fd.get() < 0) return errno;
  int err = write_all(fd.get(), bytes);
  // Flushed before the rename, so a crash cannot leave the name on a file whose content never
  // reached storage.
  if (!err && ::fsync(fd.get()) != 0) err = errno;
  if (const int closed = fd.close(); !err) err = closed;
  if (!err && ::renameat(fd_.get(), stage.c_str(), fd_.get(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlinkat(fd_.get(), stage.c_str(), 0);
    return err;
  }
  // Makes the rename itself durable. An error here comes after the new content is already in place
  // under the name.
  return sync();
}

int Folder::remove(std::string_view name) const {
  return ::unlinkat(fd_.get(), std::string(name).c_str(), 0) == 0 ? 0 : errno;
}

std::vector<std::string> Folder::list() const {
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so it gets a duplicate. The two share one read
  // position, hence the rewind before reading.
  const int fd = ::dup(fd_.get());
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  return names;
}

int Folder::sync() const { return ::fsync(fd_.get()) == 0 ? 0 : errno; }

std::optional<std::vector<std::string>> inside_parts(std::string_view relative) {
  if (relative.empty() || relative.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    // "blobs/a.png" ends its parts at 5 and 11, the size, and gives two components. "blobs/"
    // leaves an empty part after the slash and is refused.
    const size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view part = relative.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    parts.emplace_back(part);
    if (end == relative.size()) return parts;
    start = end + 1;
  }
}

Status remove_inside(const Folder& root, std::string_view relative) {
  const std::optional<std::vector<std::string>> parts = inside_parts(relative);
  if (!parts) return Err{"it does not lie inside the materials folder"};
  std::optional<Folder> walked;
  const Folder* at = &root;
  for (size_t i = 0; i + 1 < parts->size(); ++i) {
    Result<Folder> next = at->child((*parts)[i], /*create=*/false);
    if (!next) return Err{next.error()};
    // The next folder was opened through the current one, so only now may emplace close that one.
    // A path of one component skips the loop and is removed from root.
    walked.emplace(std::move(*next));
    at = &*walked;
  }
  if (const int err = at->remove(parts->back())) return Err{errno_text(err)};
  return {};
}

}  // namespace plumeo::materials
