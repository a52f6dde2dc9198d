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

}  // namespace plumeo
