// File operations confined to one folder: every name is resolved relative to
// the folder's descriptor without following symbolic links, and files are
// opened without blocking and read only when they are ordinary files. So no
// id, stored `blob` value or planted link can lead a read, write or removal
// outside the materials folder. Internal to the materials module.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace plumeo::materials {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept;
  ~Fd();
  int get() const { return fd_; }
  // Closes now; errno of the close, or 0.
  int close();

 private:
  int fd_ = -1;
};

class Folder {
 public:
  // The folder itself may be reached through links: it is the boundary.
  static Result<Folder> open(const std::string& path);
  // A child folder, made first when `create`; refused when it is a link.
  Result<Folder> child(std::string_view name, bool create) const;

  // An ordinary file's bytes, up to `limit`; the system's reason otherwise.
  Result<std::string> read(std::string_view name, size_t limit) const;
  // A new file that did not exist, for writing; errno on failure.
  Result<Fd> create(std::string_view name) const;
  // Writes `bytes` to `staging` (replacing a leftover, never through a link),
  // flushes it and renames it onto `name`; errno or 0.
  int replace(std::string_view name, std::string_view staging, std::string_view bytes) const;
  // Removes the entry (a link itself, never its target); errno or 0.
  int remove(std::string_view name) const;
  // Entry names in the platform's order; empty when unreadable.
  std::vector<std::string> list() const;
  // Flushes the folder's entries; errno or 0.
  int sync() const;

 private:
  explicit Folder(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

// The components of a relative path that stays inside its folder; nothing
// for an absolute path or one with an empty, "." or ".." component.
std::optional<std::vector<std::string>> inside_parts(std::string_view relative);

// Removes folder/relative when the path stays inside the folder, walking
// the folders on the way without following links; the reason otherwise.
Status remove_inside(const Folder& root, std::string_view relative);

}  // namespace plumeo::materials
