/*
 * Fans events out to server-sent event streams and lets a reconnecting page catch up. emit numbers
 * an event, keeps it in a ring bounded by count and bytes, and queues the same shared record for
 * the open subscribers, whose readers drain it through wait. subscribe first fills the new queue
 * with what the page missed. Where both locks are held, the stream's mutex is taken before the
 * subscriber's; the reverse order could deadlock.
 */
#include "shell/serve/event_stream.h"

#include <algorithm>
#include <charconv>

#include "util/json.h"
#include "util/log.h"
#include "util/token.h"

namespace plumeo::serve {
namespace {

// A page that stopped reading is dropped rather than buffered without end.
constexpr size_t kMaxQueued = 10000;

}  // namespace

// The blank line ends the record. The payload must stay on one line, as a raw line break would end
// the data field.
std::string sse_record(const std::string& id, const std::string& name, const nlohmann::ordered_json& payload) {
  return "id: " + id + "\nevent: " + name + "\ndata: " + compact_json(payload) + "\n\n";
}

// An empty list means the time ran out; nullopt means closed and drained. Records queued before
// the close are still handed out first.
std::optional<std::vector<Record>> Subscriber::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, timeout, [this] { return closed_ || !records_.empty(); });
  if (records_.empty() && closed_) return std::nullopt;
  std::vector<Record> out(std::make_move_iterator(records_.begin()), std::make_move_iterator(records_.end()));
  records_.clear();
  return out;
}

void Subscriber::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

// The random prefix sets this run's ids apart from those a page kept from an earlier run.
EventStream::EventStream(size_t max_streams, size_t replay_records, size_t replay_bytes)
    : max_streams_(max_streams),
      replay_records_(replay_records),
      replay_bytes_(replay_bytes),
      run_(random_token().substr(0, 12)) {}

void EventStream::emit(const std::string& name, const nlohmann::ordered_json& payload) {
  std::lock_guard lock(mu_);
  const uint64_t seq = next_seq_++;
  const Record record = std::make_shared<const std::string>(sse_record(run_ + "-" + std::to_string(seq), name, payload));
  ring_.push_back({seq, record});
  ring_bytes_ += record->size();
  // The byte limit spares the newest record, however large. With a limit of 1000, sizes 400, 400
  // and 300 make 1100, so the oldest goes and 700 remain.
  while (ring_.size() > replay_records_ || (ring_bytes_ > replay_bytes_ && ring_.size() > 1)) {
    ring_bytes_ -= ring_.front().record->size();
    ring_.pop_front();
  }
  // Kept apart from the ring, so the latest snapshot survives eviction.
  if (name == "doc-refresh") last_refresh_ = Kept{seq, record};
  for (const auto& s : subscribers_) {
    {
      std::lock_guard slock(s->mu_);
      if (s->records_.size() >= kMaxQueued) {
        logger("app")->warn("an event stream stopped reading; closing it");
        s->closed_ = true;
      } else if (!s->closed_) {
        s->records_.push_back(record);
      }
    }
    s->cv_.notify_all();
  }
}

// The caller holds mu_. `from` receives the sequence number the stream resumes after.
std::vector<Record> EventStream::missed(std::string_view last_event_id, uint64_t& from) const {
  // An id of ours is "RUN-SEQ"; anything else is from another run.
  uint64_t seen = 0;
  const bool ours = last_event_id.size() > run_.size() + 1 && last_event_id.starts_with(run_) &&
                    last_event_id[run_.size()] == '-' &&
                    std::from_chars(last_event_id.data() + run_.size() + 1, last_event_id.data() + last_event_id.size(), seen)
                            .ptr == last_event_id.data() + last_event_id.size();
  std::vector<Record> out;
  // Whole means no gap before the ring: with 5 at the front, a page that saw 4 missed nothing, but
  // one that saw 3 has lost 4.
  const bool whole = ours && (ring_.empty() ? seen + 1 >= next_seq_ : ring_.front().seq <= seen + 1);
  from = whole ? std::min(seen, next_seq_ - 1) : next_seq_ - 1;
  // Beyond the ring's reach, the state first: the latest snapshot the stream has not seen.
  if (!whole && last_refresh_ && (!ours || last_refresh_->seq > seen)) out.push_back(last_refresh_->record);
  if (!ours) return out;
  // A snapshot already put first is not repeated: with 5 to 8 in the ring, 2 seen and the snapshot
  // at 6, the order is 6, 5, 7, 8.
  for (const Kept& k : ring_)
    if (k.seq > seen && !(!whole && last_refresh_ && k.seq == last_refresh_->seq)) out.push_back(k.record);
  return out;
}

std::shared_ptr<Subscriber> EventStream::subscribe(std::optional<std::string_view> last_event_id) {
  auto s = std::make_shared<Subscriber>();
  // Held from replay to registration, so no event falls between the two or arrives twice.
  std::lock_guard lock(mu_);
  s->closed_ = closed_;
  uint64_t from = next_seq_ - 1;
  if (last_event_id)
    for (Record& r : missed(*last_event_id, from)) s->records_.push_back(std::move(r));
  s->resume_id_ = run_ + "-" + std::to_string(from);
  // With a limit of 2 and 2 open, the oldest is closed and the new one takes its place. The empty
  // test lets a limit of 0 still admit the newcomer.
  while (!subscribers_.empty() && subscribers_.size() >= max_streams_) {
    logger("app")->info("{} event streams are open; closing the oldest", subscribers_.size() + 1);
    subscribers_.front()->close();
    subscribers_.erase(subscribers_.begin());
  }
  subscribers_.push_back(s);
  return s;
}

void EventStream::unsubscribe(const std::shared_ptr<Subscriber>& s) {
  std::lock_guard lock(mu_);
  std::erase(subscribers_, s);
}

size_t EventStream::open_streams() {
  std::lock_guard lock(mu_);
  return subscribers_.size();
}

// Final: a later subscriber starts out closed, so its wait ends once any replay is drained.
void EventStream::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  for (const auto& s : subscribers_) s->close();
}

}  // namespace plumeo::serve
