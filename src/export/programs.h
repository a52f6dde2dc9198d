// Finding the converters. They are looked up on PATH once per export, so a
// writer who installs pandoc while Plumeo runs can export at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plumeo::exporter {

// The first executable ordinary file named `name` in the folders of
// `search_path` (a PATH value; empty entries are the current folder, as the
// shell reads them), or nothing.
std::optional<std::string> find_on_path(std::string_view name, std::string_view search_path);

// find_on_path with the process's PATH.
std::optional<std::string> find_program(std::string_view name);

}  // namespace plumeo::exporter
