// HTTP through libcurl, for the updater (the manifest as text, the package
// streamed into a file with its progress), web pictures and the discussions
// held with a model service (an answer streamed as it arrives). Request headers are sent as given
// and never appear in an error or a log line (one of them carries the token).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "util/result.h"

namespace plumeo::http {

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

// A POST whose answer is handed on piece by piece as it arrives (a stream
// of server-sent events). Redirects are not followed: the request and its
// key go to this address alone.
struct StreamLimits {
  long connect_seconds = 20;
  long stall_seconds = 60;   // no byte for this long ends it
  long total_seconds = 900;  // the whole answer
};
struct StreamEnd {
  long status = 0;        // the HTTP status, 0 when none arrived
  std::string body;       // an answer of status 400 or above (its first 16 KiB)
  bool stopped = false;   // `keep_going` said no
  bool timed_out = false; // no answer in time, or a stalled one
  std::string error;      // libcurl's words when the transfer failed
};
// `on_piece` sees the body of a successful answer; it, or `keep_going`
// (asked about once a second at least), returns false to stop the transfer.
using Piece = std::function<bool(std::string_view)>;
StreamEnd post_stream(const std::string& url, const Headers& headers, const std::string& body,
                              const Piece& on_piece, const std::function<bool()>& keep_going,
                              const StreamLimits& limits);

// Whether a request to `url` may carry the access token: https, or plain
// http only to this machine's loopback address.
bool may_carry_token(const std::string& url);

// Whether two addresses name the same scheme, host and port: the token goes
// only to the release host the build names, never to one a manifest names.
bool same_origin(const std::string& a, const std::string& b);

}  // namespace plumeo::http
