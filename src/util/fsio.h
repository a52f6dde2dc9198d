// File-system helpers with the system's own error text: whole-file reads of
// ordinary files only, durable replacing writes through exclusive staging
// files, and folder flushes. Every path handed to us may be a FIFO, a device,
// a symlink or huge; these helpers are where that is dealt with once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace plumeo {

// The most a file read whole may weigh: ample for any document.
inline constexpr uint64_t kMaxReadBytes = uint64_t{512} << 20;

// The one message for text that is not UTF-8, wherever a document is read.
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// Opens an ordinary file for reading without ever blocking: a FIFO, a device,
// a socket or a folder is refused, and so is a file over `limit` bytes.
// The descriptor, or -1 with `error` set.
int open_ordinary(const std::string& path, uint64_t limit, std::string& error);

// Whether the file at `path` can be read whole, found without opening it:
// refused when it is not an ordinary file or over `limit` bytes; done when
// it is readable so far, or missing (opening it will tell).
Status check_readable(const std::string& path, uint64_t limit);

// The file's bytes (through open_ordinary), or nothing with `error` set.
std::optional<std::string> read_file(const std::string& path, std::string& error, uint64_t limit = kMaxReadBytes);
// As read_file, and the bytes must be valid UTF-8 (else kNotUtf8).
std::optional<std::string> read_text_file(const std::string& path, std::string& error);

// The text for errno `err`, as every message of ours embeds it.
std::string errno_text(int err);

// Writes every byte to fd, retrying short writes; returns errno or 0.
int write_all(int fd, std::string_view bytes);

// Flushes a folder's entries (a rename inside it) to stable storage; errno or 0.
int sync_dir(const std::string& folder);

// The folder part of a path ("." when it has none).
std::string parent_folder(const std::string& path);

// Creates the folder and its missing parents (0777 before the umask); errno or 0.
// What is created inside a folder closed to group and others stays closed:
// a missing folder there is made 0700.
int make_dirs(const std::string& folder);

// True when the folder (or the open folder `dir_fd`) grants group and others
// nothing: what is created in it holds text its owner kept to themselves.
bool closed_to_others(const std::string& folder);
bool closed_to_others(int dir_fd);
// The modes of a new file and a new folder in such a folder, or as the
// umask leaves them elsewhere.
inline mode_t new_file_mode(bool closed) { return closed ? 0600 : 0666; }
inline mode_t new_folder_mode(bool closed) { return closed ? 0700 : 0777; }

// Opens a file of ours for appending, creating it (`mode` before the umask),
// without blocking or following a link: a FIFO, device, folder or symlink
// planted under the name is refused. The descriptor, or -1 with `error` set.
int open_for_append(const std::string& path, mode_t mode, std::string& error);

// The path a write to `path` must replace: the final target when `path` is a
// symlink (followed even when dangling), else `path` itself.
std::optional<std::string> write_target(const std::string& path, std::string& error);

struct TempFile {
  std::string path;
  int fd;
};
// A new staging file in the folder of `target` (the write target: a symlink
// there is to be replaced), created exclusively without following links, named
// ".plumeo-PID-RANDOM.tmp~": unpredictable, of a fixed short length whatever
// the target's name, and telling which process owns it. When the target
// exists it must be an ordinary file, and the staging file takes its mode
// (and owner, where permitted) before any byte is written.
std::optional<TempFile> create_temp_beside(const std::string& target, std::string& error);

// The process that owns a staging file of ours, from its name; nothing for
// any other name.
std::optional<pid_t> temp_owner(std::string_view name);

// What a write does with a symlink at its path: a path the writer named is
// written through to its target; in folders of our own (the sidecar) a link
// was planted by someone else, and is replaced rather than followed.
enum class Links { follow, replace };

// Replaces the file at `path` whole: stage, flush, rename, flush the folder.
// Done, or the system's error.
Status replace_file(const std::string& path, std::string_view bytes, Links links);

}  // namespace plumeo
