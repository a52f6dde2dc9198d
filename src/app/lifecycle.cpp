#include "app/lifecycle.h"

#include <cstdlib>
#include <system_error>

#include "util/log.h"

namespace plumeo {

void ThreadTimers::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    threads.swap(threads_);
  }
  cv_.notify_all();
  for (std::thread& t : threads) t.join();
}

void ThreadTimers::after(std::chrono::milliseconds delay, std::function<void()> job) {
  std::lock_guard lock(mu_);
  if (stopping_) return;
  try {
    threads_.emplace_back([this, delay, job = std::move(job)] {
      {
        std::unique_lock lock(mu_);
        if (cv_.wait_for(lock, delay, [this] { return stopping_; })) return;
      }
      job();
    });
  } catch (const std::system_error&) {
    logger("app")->critical("failed to spawn thread");
    std::abort();
  }
}

void ExitHandshake::save_if_dirty() {
  if (lifecycle_.save_if_dirty) lifecycle_.save_if_dirty();
}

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
  const uint64_t gen = EXIT_GEN.fetch_add(1) + 1;
  timers_.after(kQuitSlowAfter, [this, gen] {
    if (!armed(gen)) return;
    logger("app")->warn("the quit has been saving for a minute and has not finished");
    events_.emit("quit-slow", nullptr);
  });
}

void ExitHandshake::exit_cancel() {
  EXIT_GEN.fetch_add(1);
  EXITING.store(false);
  FINAL_FLUSH.store(false);
}

void ExitHandshake::final_exit() {
  save_if_dirty();
  if (lifecycle_.kill_assistants) lifecycle_.kill_assistants();
}

}  // namespace plumeo
