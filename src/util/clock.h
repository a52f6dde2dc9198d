// Wall-clock timestamps as the sidecar's JSON files store them.
#pragma once

#include <cstdint>
#include <string>

namespace plumeo {

// UTC to the whole second: "2024-05-01T09:03:07Z".
std::string now_iso();
// The same form for a count of seconds since 1970-01-01T00:00:00Z.
std::string iso_from_seconds(int64_t seconds);

}  // namespace plumeo
