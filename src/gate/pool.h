// The serving threads of one lane of the gate (gate.h): a thread per request
// being served, started when every thread is busy and retired after a spell
// of idleness; beyond the lane's cap requests queue. A fixed pool shared by
// every kind of request let open event streams and idle sockets take every
// thread, so that the page's commands waited behind them.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace plumeo::gate {

class ConnectionPool : public httplib::TaskQueue {
 public:
  // At most `max_threads` connections are served at once; the rest wait.
  ConnectionPool(size_t max_threads, std::chrono::milliseconds idle_retire);
  ~ConnectionPool() override { shutdown(); }

  void enqueue(std::function<void()> job) override;
  // Runs the queued jobs, then joins every thread.
  void shutdown() override;

 private:
  void work();
  void join_retired();  // with mu_ held

  const size_t max_threads_;
  const std::chrono::milliseconds idle_retire_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> retired_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace plumeo::gate
