// Checking for and installing a release: the release query and the token
// through `gh`, the manifest and the package through HTTP, the signature
// checked before anything is unpacked, and the switch to the new version.
// The access token goes only into the request headers: it is never logged,
// stored or part of an error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "update/gh.h"
#include "update/settings.h"
#include "util/result.h"

namespace plumeo::update {

struct UpdateConfig {
  Settings settings;
  std::string current_version;
  std::optional<std::string> install_root;  // nothing: this copy was not installed
  std::vector<std::string> gh_candidates = kGhCandidates;
};

// The configuration of this process: build settings, its version, its layout.
UpdateConfig running_config();

// `check_update`, with whether this copy could install the release.
Result<UpdateInfo> check_update(const UpdateConfig& config);

// Whether this copy can replace itself: nothing when it can, else the
// reason (UpdateInfo::blocked) and, for "folder", the folder.
struct Blocked {
  std::string reason, folder;
};
std::optional<Blocked> install_blocked(const UpdateConfig& config);

// Called with the version being installed and each new whole percentage.
using ProgressEvent = std::function<void(const std::string& version, int pct)>;

// `install_update`. Errors: those of `gh`, "vx:update-builder {cause}",
// "vx:update-manifest {cause}", "vx:update-none", "vx:update-install {cause}".
// A release already installed by an earlier run that did not restart is
// not fetched again: it succeeds at once, and the restart switches to it.
Result<bool> install_update(const UpdateConfig& config, const ProgressEvent& progress);

// The whole percentage for `received` of `size` bytes, capped at 100.
int percent_of(uint64_t received, uint64_t size);

}  // namespace plumeo::update
