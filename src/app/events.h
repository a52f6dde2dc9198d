// The back end's events to the page. Exactly one sink exists per process,
// supplied by the shell that runs: the window evaluates a call into the page,
// browser mode streams Server-Sent Events. Emitting never fails the caller:
// an event nobody can receive is dropped.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace plumeo {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Safe from any thread. `payload` is null for events that carry none.
  virtual void emit(const std::string& name, const nlohmann::ordered_json& payload) = 0;
};

// Compact JSON, all ASCII (so it is safe inside a script and on one SSE line);
// invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string compact_json(const nlohmann::ordered_json& value);
// Compact JSON in UTF-8, for a body that is JSON and nothing else (an HTTP
// answer): a book's Chinese text escaped to ASCII came out half again as
// long, slower to write and to parse.
std::string utf8_json(const nlohmann::ordered_json& value);

}  // namespace plumeo
