// HTTP for the updater, through libcurl: the manifest as text, the package
// streamed into a file with its progress. Request headers are sent as given
// and never appear in an error or a log line (one of them carries the token).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace plumeo::update {

// "Name: value" lines added to every request.
using Headers = std::vector<std::string>;

// The answer's body, refused when it is longer than `max_bytes`, when the
// status is 400 or above, or when the transfer fails (libcurl's words).
Result<std::string> fetch_text(const std::string& url, const Headers& headers, size_t max_bytes);

// Called after every piece written: the bytes so far, and the announced
// size when the answer has one.
using Progress = std::function<void(uint64_t received, std::optional<uint64_t> size)>;

// Writes the answer's body to `fd` as it arrives; never holds it whole. A
// transfer cut off before the announced size is an error.
Result<bool> download_to(const std::string& url, const Headers& headers, int fd, const Progress& progress);

// Whether a request to `url` may carry the access token: https, or plain
// http only to this machine's loopback address.
bool may_carry_token(const std::string& url);

// Whether two addresses name the same scheme, host and port: the token goes
// only to the release host the build names, never to one a manifest names.
bool same_origin(const std::string& a, const std::string& b);

}  // namespace plumeo::update
