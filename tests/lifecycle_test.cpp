#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <regex>

#include "shell/serve/event_stream.h"

namespace plumeo {
namespace {

// The injectable clock: timers fire only when the test moves time on.
class ManualTimers : public Timers {
 public:
  void after(std::chrono::milliseconds delay, std::function<void()> job) override {
    pending_.push_back({now_ + delay, std::move(job)});
  }
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    for (bool fired = true; fired;) {
      fired = false;
      for (size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i].due > now_) continue;
        std::function<void()> job = std::move(pending_[i].job);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        job();  // may arm further timers
        fired = true;
        break;
      }
    }
  }

 private:
  struct Pending {
    std::chrono::milliseconds due;
    std::function<void()> job;
  };
  std::chrono::milliseconds now_{0};
  std::vector<Pending> pending_;
};

// A handshake wired as a shell wires it, with the shell's acts counted. The
// shell delivers each further exit request back into the handshake, as the
// real shells do, and records when the request let the exit proceed.
struct Rig {
  serve::EventStream events;
  std::shared_ptr<serve::Subscriber> stream = events.subscribe();
  ManualTimers timers;
  Lifecycle lifecycle;
  int saves = 0, kills = 0, requests = 0, ends = 0, proceeded = 0;
  ExitHandshake h{events, timers, lifecycle, ShellExit{[this] { deliver(); }, [this] { ++ends; }}};

  Rig() {
    lifecycle.save_if_dirty = [this] { ++saves; };
    lifecycle.kill_assistants = [this] { ++kills; };
  }
  void deliver() {
    ++requests;
    if (h.on_exit_request()) ++proceeded;
  }
  // The names of the events emitted since the last look.
  std::vector<std::string> emitted() {
    std::string text;
    for (const serve::Record& r : stream->wait(std::chrono::milliseconds(0)).value_or(std::vector<serve::Record>{}))
      text += *r;
    std::vector<std::string> names;
    static const std::regex kEvent("event: ([a-z-]+)\n");
    for (std::sregex_iterator it(text.begin(), text.end(), kEvent), end; it != end; ++it) names.push_back((*it)[1]);
    return names;
  }
  void flags(bool exiting, bool final_flush) const {
    EXPECT_EQ(h.EXITING.load(), exiting);
    EXPECT_EQ(h.FINAL_FLUSH.load(), final_flush);
  }
};

using Names = std::vector<std::string>;

TEST(ExitHandshake, ResponsivePageQuitsThroughBothPhases) {
  Rig r;
  EXPECT_FALSE(r.h.on_exit_request());
  EXPECT_EQ(r.emitted(), Names{"app-exiting"});
  r.h.exit_ack();
  r.h.exit_now();  // the page settled: second request, the final flush
  EXPECT_EQ(r.emitted(), Names{"app-exiting-final"});
  r.flags(true, true);
  r.h.exit_now();  // third request: the exit proceeds
  EXPECT_EQ(r.proceeded, 1);
  EXPECT_EQ(r.saves, 3);  // every request saves first
  r.h.final_exit();
  EXPECT_EQ(r.saves, 4);
  EXPECT_EQ(r.kills, 1);
  EXPECT_EQ(r.emitted(), Names{});
}

TEST(ExitHandshake, SilentPageEndsAfterSixThenOnePointTwoSeconds) {
  Rig r;
  r.h.on_exit_request();
  r.timers.advance(std::chrono::milliseconds(5999));
  EXPECT_EQ(r.requests, 0);
  r.timers.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(r.requests, 1);  // the fallback's request starts the final flush
  EXPECT_EQ(r.emitted(), (Names{"app-exiting", "app-exiting-final"}));
  r.timers.advance(std::chrono::milliseconds(1199));
  EXPECT_EQ(r.ends, 0);
  const int saves = r.saves;
  r.timers.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(r.ends, 1);
  EXPECT_EQ(r.saves, saves + 1);  // the deadline saves before it ends the loop
}

TEST(ExitHandshake, AcknowledgementDisarmsTheFallbackAndArmsTheWatchdog) {
  Rig r;
  r.h.on_exit_request();
  r.h.exit_ack();
  r.timers.advance(std::chrono::seconds(59));
  EXPECT_EQ(r.requests, 0);  // the 6 s fallback belonged to the old generation
  EXPECT_EQ(r.emitted(), Names{"app-exiting"});
  r.timers.advance(std::chrono::seconds(1));
  EXPECT_EQ(r.emitted(), Names{"quit-slow"});
  r.timers.advance(std::chrono::seconds(120));
  EXPECT_EQ(r.emitted(), Names{});  // once only
  EXPECT_EQ(r.ends, 0);
}

TEST(ExitHandshake, CancelReturnsToRunningAndDisarmsEveryTimer) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> before_cancel;
  };
  const Case cases[] = {
      {"asking", [](Rig& r) { r.h.on_exit_request(); }},
      {"acknowledged", [](Rig& r) { r.h.on_exit_request(); r.h.exit_ack(); }},
      {"final flush", [](Rig& r) { r.h.on_exit_request(); r.h.exit_ack(); r.h.exit_now(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    c.before_cancel(r);
    r.emitted();
    const int requests = r.requests;
    r.h.exit_cancel();
    r.flags(false, false);
    r.timers.advance(std::chrono::seconds(120));
    EXPECT_EQ(r.emitted(), Names{});
    EXPECT_EQ(r.requests, requests);
    EXPECT_EQ(r.ends, 0);
    EXPECT_FALSE(r.h.on_exit_request());  // a fresh handshake
    EXPECT_EQ(r.emitted(), Names{"app-exiting"});
  }
}

TEST(ExitHandshake, TwoQuickRequestsEndWithinTheFinalDeadline) {
  Rig r;
  EXPECT_FALSE(r.h.on_exit_request());
  EXPECT_FALSE(r.h.on_exit_request());
  EXPECT_EQ(r.emitted(), (Names{"app-exiting", "app-exiting-final"}));
  r.timers.advance(std::chrono::milliseconds(1200));
  EXPECT_EQ(r.ends, 1);
}

TEST(ThreadTimers, StopJoinsWaitingTimersWithoutRunningThem) {
  ThreadTimers timers;
  std::atomic<int> ran{0};
  timers.after(std::chrono::milliseconds(0), [&] { ++ran; });
  timers.after(std::chrono::hours(1), [&] { ran += 100; });
  while (ran.load() == 0) std::this_thread::yield();
  timers.stop();  // would hang for an hour if it waited the timer out
  timers.after(std::chrono::milliseconds(0), [&] { ran += 10; });
  EXPECT_EQ(ran.load(), 1);
}

// A page that acknowledges thousands of exits must not cost a thread each.
TEST(ThreadTimers, ManyTimersShareOneThreadAndRunInDeadlineOrder) {
  ThreadTimers timers;
  std::mutex mu;
  std::vector<int> order;
  const auto threads = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
  };
  const int before = threads();
  for (int i = 0; i < 10000; ++i) timers.after(std::chrono::hours(1), [] {});
  EXPECT_LE(threads(), before + 1);
  timers.after(std::chrono::milliseconds(30), [&] {
    std::lock_guard lock(mu);
    order.push_back(2);
  });
  timers.after(std::chrono::milliseconds(0), [&] {
    std::lock_guard lock(mu);
    order.push_back(1);
  });
  for (int spins = 0; spins < 2000; ++spins) {
    {
      std::lock_guard lock(mu);
      if (order.size() == 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard lock(mu);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(timers.pending(), 10000u);
}

}  // namespace
}  // namespace plumeo
