// Browser mode's event sink: every event goes to every open `GET /events`
// stream as a Server-Sent Events record ("event: NAME", "data: JSON").
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/events.h"

namespace plumeo::serve {

// One open stream's queue of records not yet written.
class Subscriber {
 public:
  // The records that arrived within `timeout` (empty when none did), or
  // nothing once the stream is closed and drained.
  std::optional<std::string> wait(std::chrono::milliseconds timeout);
  // Ends the stream once its queued records are written.
  void close();

 private:
  friend class EventStream;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> records_;
  bool closed_ = false;
};

// The streams open at once. The page needs one (a few with several tabs);
// each holds a connection thread, so beyond the cap the oldest is closed.
inline constexpr size_t kMaxStreams = 8;

class EventStream : public EventSink {
 public:
  explicit EventStream(size_t max_streams = kMaxStreams) : max_streams_(max_streams) {}
  void emit(const std::string& name, const nlohmann::ordered_json& payload) override;
  // A new stream; the oldest one is closed when the cap is reached.
  std::shared_ptr<Subscriber> subscribe();
  void unsubscribe(const std::shared_ptr<Subscriber>& s);
  // Ends every stream (at exit); later subscribers start closed.
  void close();
  // How many streams are open: none means no page would hear an event.
  size_t open_streams();

 private:
  const size_t max_streams_;
  std::mutex mu_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;  // oldest first
  bool closed_ = false;
};

// "event: NAME\ndata: JSON\n\n".
std::string sse_record(const std::string& name, const nlohmann::ordered_json& payload);

}  // namespace plumeo::serve
