#include "shell/serve/event_stream.h"

#include <algorithm>

#include "util/log.h"

namespace plumeo::serve {
namespace {

// A page that stopped reading is dropped rather than buffered without end.
constexpr size_t kMaxQueued = 10000;

}  // namespace

std::string sse_record(const std::string& name, const nlohmann::ordered_json& payload) {
  return "event: " + name + "\ndata: " + compact_json(payload) + "\n\n";
}

std::optional<std::string> Subscriber::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, timeout, [this] { return closed_ || !records_.empty(); });
  if (records_.empty() && closed_) return std::nullopt;
  std::string out;
  for (std::string& r : records_) out += r;
  records_.clear();
  return out;
}

void EventStream::emit(const std::string& name, const nlohmann::ordered_json& payload) {
  const std::string record = sse_record(name, payload);
  std::lock_guard lock(mu_);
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

void Subscriber::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

std::shared_ptr<Subscriber> EventStream::subscribe() {
  auto s = std::make_shared<Subscriber>();
  std::lock_guard lock(mu_);
  s->closed_ = closed_;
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

void EventStream::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  for (const auto& s : subscribers_) s->close();
}

}  // namespace plumeo::serve
