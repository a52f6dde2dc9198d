// File-system helpers with the system's own error text: whole-file reads,
// durable writes and folder flushes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plumeo {

// The file's bytes, or nothing with `error` set to the system's reason.
std::optional<std::string> read_file(const std::string& path, std::string& error);

// The text for errno `err`, as every message of ours embeds it.
std::string errno_text(int err);

// Writes every byte to fd, retrying short writes; returns errno or 0.
int write_all(int fd, std::string_view bytes);

// Flushes a folder's entries (a rename inside it) to stable storage; errno or 0.
int sync_dir(const std::string& folder);

// The folder part of a path ("." when it has none).
std::string parent_folder(const std::string& path);

// Creates the folder and its missing parents (0777 before the umask); errno or 0.
int make_dirs(const std::string& folder);

}  // namespace plumeo
