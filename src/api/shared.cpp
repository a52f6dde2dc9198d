/*
 * Pairs a waiting request with its claim by ticket: deliver_to_window parks a promise in pending_
 * and blocks on its future, and claim takes the entry out and fulfils the promise. Whichever
 * erases the entry under pending_mu_ decides the outcome, so a timeout and a late claim cannot
 * both win. The context is separate and has its own mutex.
 */
#include "api/shared.h"

#include "util/log.h"

namespace plumeo::api {

Json ApiShared::context() {
  std::lock_guard guard(context_mu_);
  return context_;
}

void ApiShared::set_context(Json context) {
  std::lock_guard guard(context_mu_);
  context_ = std::move(context);
}

Status ApiShared::deliver_to_window(Json payload) {
  const std::string ticket = std::to_string(next_ticket_.fetch_add(1));
  payload["ticket"] = ticket;
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> reply = answer->get_future();
  {
    // The entry must be in the map before the event goes out, or a quick claim would find no
    // ticket and be refused.
    std::lock_guard guard(pending_mu_);
    pending_[ticket] = Pending{answer, payload};
  }
  events_.emit("vokko-inject", payload);
  const bool answered = reply.wait_for(window_wait_) == std::future_status::ready;
  bool removed_here = false;
  {
    std::lock_guard guard(pending_mu_);
    removed_here = pending_.erase(ticket) > 0;
  }
  // Not removed here: a claim took the entry and answered under the lock,
  // so the answer is there now even if it came just after the wait.
  if (!answered && removed_here) return Err{"the window did not answer"};
  // `answer` still holds the promise, so a claim that took the entry but left without answering
  // shows up here as not ready.
  if (reply.wait_for(0s) != std::future_status::ready) return Err{"the window did not answer"};
  if (!reply.get()) return Err{"the window could not place the text"};
  return {};
}

bool ApiShared::claim(const std::string& ticket, bool ok) {
  std::lock_guard guard(pending_mu_);
  const auto it = pending_.find(ticket);
  if (it == pending_.end()) return false;
  Pending entry = std::move(it->second);
  pending_.erase(it);
  if (!ok) {
    entry.answer->set_value(false);
    return false;
  }
  if (const Status recorded = ledger_.record(ticket, entry.payload); !recorded) {
    logger("api")->warn("pending inject not persisted, claim refused: {}", recorded.error());
    entry.answer->set_value(false);
    return false;
  }
  entry.answer->set_value(true);
  // Runs with pending_mu_ held, so the callback must not call claim or deliver_to_window.
  if (!claimed_once_.exchange(true) && on_first_claim) on_first_claim();
  return true;
}

}  // namespace plumeo::api
