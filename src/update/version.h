// Release versions as the updater compares them: dot-separated parts, each
// worth the number its leading digits form, compared from the left.
#pragma once

#include <string>
#include <string_view>

namespace plumeo::update {

// True exactly when `latest` is the greater version; a missing part counts
// as 0, and a part with no leading digits or too large for 64 bits as 0.
bool version_newer(std::string_view latest, std::string_view current);

// A release tag without its leading "v" characters: "vv1.2" → "1.2".
std::string strip_v(std::string_view tag);

}  // namespace plumeo::update
