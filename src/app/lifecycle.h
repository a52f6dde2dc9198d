// The exit handshake: the back end and the page agree that all work is on
// disk before the process ends. The first exit request is refused and
// announced ("app-exiting"); a second starts the final flush
// ("app-exiting-final"); a third lets the exit proceed. Timers of 6 s, 1.2 s
// and 60 s guard each phase, so a page that never answers cannot keep the
// process alive. Every exit request saves a dirty document first.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "util/event_sink.h"

namespace plumeo {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kAskTimeout = 6s;             // no answer to "app-exiting"
constexpr std::chrono::milliseconds kFinalFlushDeadline = 1200ms;  // after "app-exiting-final"
constexpr std::chrono::milliseconds kQuitSlowAfter = 60s;          // acknowledged, still saving

// Hooks of the modules that own state: the store's `save_if_dirty`, the
// discussions' kill of every assistant process, the shell's hand-over of
// what the next process needs before a restart replaces this one (browser
// mode: its address). Unset hooks do nothing.
struct Lifecycle {
  std::function<void()> save_if_dirty;
  std::function<void()> kill_assistants;
  std::function<void()> before_restart;
};

// What the running shell does for the handshake.
struct ShellExit {
  // Delivers a further exit request later, from another thread (the shell's
  // own quit path: a request that passes through the handshake again).
  std::function<void()> request_exit;
  // Ends the shell's event loop now; the process then makes its final exit.
  std::function<void()> end;
};

// Runs a job after a delay on a thread of its own; tests substitute a clock.
class Timers {
 public:
  virtual ~Timers() = default;
  virtual void after(std::chrono::milliseconds delay, std::function<void()> job) = 0;
};

// One thread for every timer, started by the first one: jobs wait in a queue
// ordered by deadline, so a burst of requests costs memory, not threads.
// stop() (and the destructor) wakes and joins it; jobs still waiting do not
// run, and later timers are ignored.
class ThreadTimers : public Timers {
 public:
  ~ThreadTimers() override { stop(); }
  void after(std::chrono::milliseconds delay, std::function<void()> job) override;
  void stop();
  // Jobs waiting now (for tests and logs).
  size_t pending();

 private:
  using Clock = std::chrono::steady_clock;
  struct Due {
    Clock::time_point at;
    uint64_t seq;  // first come, first run among equal deadlines
    std::function<void()> job;
  };
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  uint64_t seq_ = 0;
  std::vector<Due> queue_;  // a min-heap on (at, seq)
  std::thread worker_;
};

class ExitHandshake {
 public:
  ExitHandshake(EventSink& events, Timers& timers, Lifecycle& lifecycle, ShellExit shell)
      : events_(events), timers_(timers), lifecycle_(lifecycle), shell_(std::move(shell)) {}

  // An exit request (quit key, window close, signal, `exit_now`, the 6 s
  // fallback). True when the exit may proceed; may block on the save.
  bool on_exit_request();
  void exit_ack();
  void exit_cancel();
  // `exit_now`: a further exit request, delivered by the shell.
  void exit_now() { shell_.request_exit(); }
  // The process is about to end: save if dirty, kill the assistants.
  void final_exit();

  // The process-wide exit flags (sequentially consistent).
  std::atomic<bool> EXITING{false};
  std::atomic<bool> FINAL_FLUSH{false};
  std::atomic<uint64_t> EXIT_GEN{0};

 private:
  // Still the handshake generation `gen` that armed a timer, and still exiting.
  bool armed(uint64_t gen) const { return EXIT_GEN.load() == gen && EXITING.load(); }
  void save_if_dirty();

  EventSink& events_;
  Timers& timers_;
  Lifecycle& lifecycle_;
  ShellExit shell_;
};

}  // namespace plumeo
