// The rescue of claimed text that never reached the file: rows of an ended
// run, or rows this run's window left unconfirmed for a minute, are captured
// into the open document's inbox. Run by the janitor every 30 s and by the
// store after a document is opened or created.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "api/ledger.h"

namespace plumeo::store {
class DocState;
}

namespace plumeo::api {

using namespace std::chrono_literals;

inline constexpr uint64_t kOwnRunGraceMs = 60'000;     // this run's window may still confirm
inline constexpr uint64_t kLiveRunGraceMs = 600'000;   // a live process with that id may be another
inline constexpr std::chrono::milliseconds kJanitorPeriod = 30s;

// True when at least one row's text was captured (the document changed).
bool flush_pending_injects(Ledger& ledger, store::DocState& docs);

// The process a run id names is still there ("PID-…", a null signal).
bool run_alive(const std::string& run);

// One thread that runs `pass` every period, from start() until destroyed.
class Janitor {
 public:
  ~Janitor() { stop(); }
  // Wakes and joins the thread; it does not start again.
  void stop();
  // Starts the thread on the first call; later calls do nothing.
  void start(std::function<void()> pass, std::chrono::milliseconds period = kJanitorPeriod);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace plumeo::api
