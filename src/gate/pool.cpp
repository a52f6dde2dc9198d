/*
 * Runs queued jobs on threads started on demand up to a cap. A worker that sits idle too long
 * lists its own id and leaves; the next enqueue() joins it and frees its place.
 */
#include "gate/pool.h"

#include <algorithm>

namespace plumeo::gate {

ConnectionPool::ConnectionPool(size_t max_threads, std::chrono::milliseconds idle_retire)
    : max_threads_(max_threads), idle_retire_(idle_retire) {}

void ConnectionPool::enqueue(std::function<void()> job) {
  std::lock_guard lock(mu_);
  join_retired();
  jobs_.push_back(std::move(job));
  // Invariant: a queued job waits only when every allowed thread is busy.
  if (idle_ < jobs_.size() && threads_.size() < max_threads_) threads_.emplace_back([this] { work(); });
  cv_.notify_one();
}

void ConnectionPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Taken out under the lock and joined without it, since workers need mu_ to finish.
    threads.swap(threads_);
    retired_.clear();
  }
  cv_.notify_all();
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

void ConnectionPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    const bool woken = cv_.wait_for(lock, idle_retire_, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    // Checked before stopping_, so jobs still queued at shutdown are run.
    if (jobs_.empty()) {
      if (!woken && !stopping_) retired_.push_back(std::this_thread::get_id());
      return;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

void ConnectionPool::join_retired() {
  for (const std::thread::id id : retired_) {
    const auto it = std::find_if(threads_.begin(), threads_.end(), [id](const std::thread& t) { return t.get_id() == id; });
    if (it == threads_.end()) continue;
    // It has left work() already or is about to: the join is short.
    it->join();
    threads_.erase(it);
  }
  retired_.clear();
}

}  // namespace plumeo::gate
