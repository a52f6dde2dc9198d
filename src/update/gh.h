// The GitHub command-line program, which the writer has installed and logged
// in: the latest release of the release repository, and the access token the
// download is authenticated with. The token is handed on, never logged.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace plumeo::update {

// Where `gh` is looked for, in order: the search path, then the usual
// install folders of Homebrew and of the distribution.
inline const std::vector<std::string> kGhCandidates = {"gh", "/opt/homebrew/bin/gh", "/usr/local/bin/gh",
                                                       "/usr/bin/gh"};

// `gh ARGS…`'s standard output (invalid UTF-8 replaced), trying each
// candidate in turn: one that cannot be started or says "command not found"
// gives way to the next. Errors: "vx:update-gh-failed {its error text}",
// "vx:update-gh-missing" when no candidate answered.
Result<std::string> gh_output(const std::vector<std::string>& args,
                              std::span<const std::string> candidates = kGhCandidates);

struct UpdateInfo {
  std::string current, latest;
  bool newer = false;
  std::string url;
  // Whether this copy can replace itself; when not, why: "build" (no
  // manifest address or key was built in), "copy" (not an installed copy),
  // "package" (the package manager owns it) or "folder" (`folder` is not
  // writable by this user). The page then shows the release page instead.
  bool installable = false;
  std::string blocked, folder;
};

// `check_update`'s answer from `gh api repos/OWNER/NAME/releases/latest`'s
// output. Errors: "vx:update-parse {detail}", "vx:update-no-tag".
Result<UpdateInfo> read_release(const std::string& json_text, const std::string& current);

}  // namespace plumeo::update
