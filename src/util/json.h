// JSON text in and out at the process's edges: request bodies read without
// trusting their shape, answers and events written compactly.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util/result.h"

namespace plumeo {

// Compact JSON, all ASCII (so it is safe inside a script and on one SSE line);
// invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string compact_json(const nlohmann::ordered_json& value);
// Compact JSON in UTF-8, for a body that is JSON and nothing else (an HTTP
// answer): a book's Chinese text escaped to ASCII came out half again as
// long, slower to write and to parse.
std::string utf8_json(const nlohmann::ordered_json& value);

// The deepest nesting of arrays and objects a request body may have. No
// argument record comes near it; the cap keeps a hostile body from driving
// the recursive JSON writer and copier off the end of the stack.
inline constexpr int kMaxArgDepth = 64;

// A request body as a JSON value, refused before it is built when it is not
// JSON ("the body is not JSON") or nests deeper than `max_depth`.
Result<nlohmann::ordered_json> parse_body(std::string_view text, int max_depth = kMaxArgDepth);

}  // namespace plumeo
