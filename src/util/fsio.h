// Whole-file reading with the system's own error text.
#pragma once

#include <optional>
#include <string>

namespace plumeo {

// The file's bytes, or nothing with `error` set to the system's reason.
std::optional<std::string> read_file(const std::string& path, std::string& error);

}  // namespace plumeo
