/*
 * Runs posted jobs on threads that share one queue under one mutex. post wakes one waiting thread,
 * which takes the oldest job and runs it with the lock released, so jobs may post more. stop wakes
 * them all and joins them.
 */
#include "app/workers.h"

#include "util/log.h"

namespace plumeo {

Workers::Workers(size_t threads) {
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

void Workers::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Swapping leaves threads_ empty, so the destructor's stop after an explicit one joins
    // nothing.
    threads.swap(threads_);
  }
  cv_.notify_all();
  for (std::thread& t : threads) t.join();
}

void Workers::post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void Workers::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Tests the queue, not stopping_, so queued jobs still run after stop.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // An exception leaving a thread's function would end the process.
    try {
      job();
    } catch (const std::exception& e) {
      logger("app")->error("worker job failed: {}", e.what());
    }
  }
}

}  // namespace plumeo
