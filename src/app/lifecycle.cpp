/*
 * Runs delayed jobs on one background thread and uses them to drive the exit in stages.
 * ThreadTimers keeps a heap of due jobs under mu_, and ExitHandshake arms timers on it so that a
 * page which never replies cannot hold the exit up for good. Two flags record the stage reached,
 * and a generation number ties a timer to the stage that armed it.
 */
#include "app/lifecycle.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "export/run.h"
#include "util/log.h"

namespace plumeo {

namespace {

// The standard heap functions put the greatest element in front, so the order is reversed to bring
// the earliest job there. Jobs due at the same instant run in the order they were armed.
struct Later {
  template <class D>
  bool operator()(const D& a, const D& b) const {
    return a.at != b.at ? a.at > b.at : a.seq > b.seq;
  }
};

}  // namespace

void ThreadTimers::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  // Waits for a job already running; queued ones were dropped above. A job that calls stop itself
  // is on the worker, and a thread cannot join itself.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

size_t ThreadTimers::pending() {
  std::lock_guard lock(mu_);
  return queue_.size();
}

void ThreadTimers::after(std::chrono::milliseconds delay, std::function<void()> job) {
  std::lock_guard lock(mu_);
  if (stopping_) return;
  queue_.push_back(Due{Clock::now() + delay, seq_++, std::move(job)});
  std::push_heap(queue_.begin(), queue_.end(), Later{});
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      logger("app")->critical("failed to spawn thread");
      std::abort();
    }
  }
  // The new job may be due before the one the worker is waiting for, so it is woken to look at the
  // front again.
  cv_.notify_all();
}

void ThreadTimers::run() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    if (queue_.empty()) {
      cv_.wait(lock);
      continue;
    }
    // A copy: `after` may grow the queue (and move its entries) while we wait.
    const Clock::time_point at = queue_.front().at;
    if (cv_.wait_until(lock, at) == std::cv_status::no_timeout) continue;
    // The lock was free during the wait, so the queue may have been emptied or may have a
    // different front by now.
    if (stopping_ || queue_.empty() || queue_.front().at > Clock::now()) continue;
    std::pop_heap(queue_.begin(), queue_.end(), Later{});
    std::function<void()> job = std::move(queue_.back().job);
    queue_.pop_back();
    // A job that calls after needs mu_, so running it with the lock held would deadlock.
    lock.unlock();
    job();  // jobs may arm further timers
    lock.lock();
  }
}

void ExitHandshake::save_if_dirty() {
  if (lifecycle_.save_if_dirty) lifecycle_.save_if_dirty();
}

// Without a cancel, the first request sends app-exiting and answers false, the second sends
// app-exiting-final and answers false, and the third answers true, which lets the caller end the
// loop. Each one saves first.
bool ExitHandshake::on_exit_request() {
  save_if_dirty();
  if (!EXITING.exchange(true)) {
    const uint64_t gen = EXIT_GEN.load();
    events_.emit("app-exiting", nullptr);
    timers_.after(kAskTimeout, [this, gen] {
      if (armed(gen)) shell_.request_exit();
    });
    return false;
  }
  if (!FINAL_FLUSH.exchange(true)) {
    const uint64_t gen = EXIT_GEN.load();
    events_.emit("app-exiting-final", nullptr);
    timers_.after(kFinalFlushDeadline, [this, gen] {
      if (!armed(gen)) return;
      save_if_dirty();
      logger("app")->info("exiting: the final flush is over");
      shell_.end();
    });
    return false;
  }
  return true;
}

void ExitHandshake::exit_ack() {
  // fetch_add returns the old value, so one is added to get the generation now in force: from 4,
  // gen is 5.
  const uint64_t gen = EXIT_GEN.fetch_add(1) + 1;
  timers_.after(kQuitSlowAfter, [this, gen] {
    if (!armed(gen)) return;
    logger("app")->warn("the quit has been saving for a minute and has not finished");
    events_.emit("quit-slow", nullptr);
  });
}

void ExitHandshake::exit_cancel() {
  // Moves to a new generation and clears both flags, so the next exit request starts again at the
  // first stage.
  EXIT_GEN.fetch_add(1);
  EXITING.store(false);
  FINAL_FLUSH.store(false);
}

void ExitHandshake::final_exit() {
  save_if_dirty();
  if (lifecycle_.kill_assistants) lifecycle_.kill_assistants();
  exporter::stop_converters();
}

}  // namespace plumeo
