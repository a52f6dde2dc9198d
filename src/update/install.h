// The installed layout, which `make install` lays down and the updater
// switches:
//   ROOT/VERSION/plumeo, ROOT/VERSION/ui/…   one folder per version
//   ROOT/current -> VERSION                  the version that runs
// A new version is unpacked beside the running one and `current` is
// switched by one rename, so an install that fails or is cut off at any
// point leaves the running version as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace plumeo::update {

// ROOT for the running binary, when it runs from such a layout (not a build folder).
std::optional<std::string> install_root();

// ROOT/current/plumeo: the binary a restart runs.
std::string current_binary(const std::string& root);

// The version ROOT/current names when its program is in place: after an
// install whose restart did not happen it differs from the running one.
std::optional<std::string> installed_version(const std::string& root);

// A copy a package manager installed carries ROOT/packaged: it is updated
// by that package manager, never replaced from inside.
bool package_managed(const std::string& root);

// A version fit to be a folder name: letters, digits, '.', '-', '_' and '+',
// starting with a letter or digit (never "..", never a path).
bool version_folder_ok(std::string_view version);

// Unpacks the package (a tar archive, maybe compressed, holding the version
// folder's contents) into ROOT/VERSION and switches `current` to it.
Result<bool> install_package(const std::string& root, const std::string& version, const std::string& package);

}  // namespace plumeo::update
