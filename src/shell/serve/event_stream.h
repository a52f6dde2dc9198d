// Browser mode's event sink: every event goes to every open `GET /events`
// stream as a Server-Sent Events record ("id: ID", "event: NAME", "data:
// JSON"). The last records are kept in a bounded ring, so that a stream that
// reconnects (the browser's EventSource does so by itself, sending the last
// id it saw as Last-Event-ID) is first sent what it missed. When the ring no
// longer reaches back that far, or the id is from another run, it is sent
// the latest "doc-refresh" instead: the whole state of the document, which
// is what the page must not miss.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/event_sink.h"

namespace plumeo::serve {

// One record, shared by every stream that sends it (a book's snapshot is
// megabytes: one copy, not one per stream).
using Record = std::shared_ptr<const std::string>;

// One open stream's queue of records not yet written.
class Subscriber {
 public:
  // The records that arrived within `timeout` (none when none did), or
  // nothing once the stream is closed and drained.
  std::optional<std::vector<Record>> wait(std::chrono::milliseconds timeout);
  // Ends the stream once its queued records are written.
  void close();
  // The id to greet the stream with: what it has seen, as far as the ring
  // knows, so that even a stream that has had no record yet resumes from here.
  const std::string& resume_id() const { return resume_id_; }

 private:
  friend class EventStream;
  std::string resume_id_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Record> records_;
  bool closed_ = false;
};

// The streams open at once. The page needs one (a few with several tabs);
// each holds a thread of the stream lane, so beyond the cap the oldest is
// closed (it resumes from the ring when it reconnects).
inline constexpr size_t kMaxStreams = 256;
// The ring: this many records at most, and this many bytes.
inline constexpr size_t kReplayRecords = 4096;
inline constexpr size_t kReplayBytes = 32u << 20;

class EventStream : public EventSink {
 public:
  explicit EventStream(size_t max_streams = kMaxStreams, size_t replay_records = kReplayRecords,
                       size_t replay_bytes = kReplayBytes);
  void emit(const std::string& name, const nlohmann::ordered_json& payload) override;
  // A new stream; the oldest one is closed when the cap is reached. With
  // the id of the last record a stream saw, it first gets what came after.
  std::shared_ptr<Subscriber> subscribe(std::optional<std::string_view> last_event_id = std::nullopt);
  void unsubscribe(const std::shared_ptr<Subscriber>& s);
  // Ends every stream (at exit); later subscribers start closed.
  void close();
  // How many streams are open: none means no page would hear an event.
  size_t open_streams();

 private:
  struct Kept {
    uint64_t seq;
    Record record;
  };
  // With mu_ held: the records a stream that last saw `last_event_id`
  // missed, and the sequence number it resumes from.
  std::vector<Record> missed(std::string_view last_event_id, uint64_t& from) const;

  const size_t max_streams_, replay_records_, replay_bytes_;
  const std::string run_;  // tells this run's ids from another's
  std::mutex mu_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;  // oldest first
  std::deque<Kept> ring_;
  size_t ring_bytes_ = 0;
  std::optional<Kept> last_refresh_;  // kept even when the ring has let it go
  uint64_t next_seq_ = 1;
  bool closed_ = false;
};

// "id: ID\nevent: NAME\ndata: JSON\n\n".
std::string sse_record(const std::string& id, const std::string& name, const nlohmann::ordered_json& payload);

}  // namespace plumeo::serve
