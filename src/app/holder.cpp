/*
 * One mutex guards holder_: take asks the current holder to go and waits, while opened, release
 * and closed change the name and wake it.
 */
#include "app/holder.h"

#include "util/log.h"

namespace plumeo {

void DocHolder::take(const std::string& tab) {
  std::string held;
  {
    std::lock_guard lock(mu_);
    if (tab.empty() || holder_.empty() || holder_ == tab) return;
    // Copied so that emit runs without the lock, which release needs.
    held = holder_;
  }
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["tab"] = held;
  payload["to"] = tab;
  events_.emit("doc-moved", payload);
  std::unique_lock lock(mu_);
  // Any change of holder ends the wait, including another tab's open.
  if (!cv_.wait_for(lock, patience_, [&] { return holder_ != held; }))
    logger("app")->warn("the page holding the document did not let go within {} ms; opening anyway", patience_.count());
}

void DocHolder::opened(const std::string& tab) {
  std::lock_guard lock(mu_);
  holder_ = tab;
  cv_.notify_all();
}

void DocHolder::release(const std::string& tab) {
  std::lock_guard lock(mu_);
  // A late release must not clear a newer holder.
  if (holder_ != tab) return;
  holder_.clear();
  cv_.notify_all();
}

void DocHolder::closed() {
  std::lock_guard lock(mu_);
  holder_.clear();
  cv_.notify_all();
}

std::string DocHolder::holder() {
  std::lock_guard lock(mu_);
  return holder_;
}

}  // namespace plumeo
