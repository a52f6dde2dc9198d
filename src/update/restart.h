// Restarting into the installed binary: the process replaces itself, with
// the same arguments, so the window or the browser mode comes back as it was
// started. Nothing of the old process survives but its id.
#pragma once

#include <string>

#include "util/result.h"

namespace plumeo::update {

// Does not return on success; the error is the system's words.
Result<bool> replace_process(const std::string& binary);

}  // namespace plumeo::update
