// The converter runs in its own process group so that a kill reaches what it
// starts too (pandoc may run helpers); the group is killed while the child is
// still unreaped, so its id cannot have been handed to anyone else yet.
#include "export/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <thread>

#include "export/watch.h"
#include "util/child.h"
#include "util/fsio.h"
#include "util/log.h"
#include "util/utf8.h"

namespace plumeo::exporter {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kTailBytes = 2000;  // enough for pandoc's last few messages
constexpr size_t kChunk = 64 * 1024;
constexpr auto kReapNap = std::chrono::milliseconds(2);
// How soon a cancelled export's converter is killed.
constexpr auto kCancelNap = std::chrono::milliseconds(50);
constexpr std::string_view kProgress = "plumeo-progress ";

std::mutex running_mu;
std::set<pid_t> running;
bool stopping = false;

bool enrol(pid_t pid) {
  std::lock_guard lock(running_mu);
  if (stopping) return false;
  running.insert(pid);
  return true;
}

bool withdraw(pid_t pid) {
  std::lock_guard lock(running_mu);
  running.erase(pid);
  return stopping;
}

void keep_tail(std::string& tail, const char* bytes, size_t n) {
  tail.append(bytes, n);
  if (tail.size() > 2 * kTailBytes) tail.erase(0, tail.size() - kTailBytes);
}

std::string tail_of(std::string tail) {
  if (tail.size() > kTailBytes) tail.erase(0, tail.size() - kTailBytes);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) tail.pop_back();
  return lossy_utf8(tail);
}

// Reads what is there into `sink`; false at end of file or on an error.
template <class Sink>
bool drain(int fd, Sink&& sink) {
  char buf[kChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      sink(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

// Standard error: its tail for the account of a failure, and the progress
// lines handed on as they complete.
class ErrSink {
 public:
  explicit ErrSink(const std::function<void(std::string_view)>& progress) : progress_(progress) {}
  void operator()(const char* bytes, size_t n) {
    if (!progress_) return keep_tail(tail_, bytes, n);
    line_.append(bytes, n);
    size_t from = 0;
    for (size_t end; (end = line_.find('\n', from)) != std::string::npos; from = end + 1) {
      const std::string_view l(line_.data() + from, end - from);
      if (l.starts_with(kProgress)) progress_(l.substr(kProgress.size()));
      else keep_tail(tail_, l.data(), l.size() + 1);
    }
    line_.erase(0, from);
    // A line without end is no progress report: it joins the tail.
    if (line_.size() > kTailBytes) keep_tail(tail_, line_.data(), line_.size()), line_.clear();
  }
  std::string text() { return tail_ + line_; }

 private:
  const std::function<void(std::string_view)>& progress_;
  std::string tail_, line_;
};

// Writes what the pipe takes; false when all is written or it is closed.
bool feed(int fd, std::string_view input, size_t& written) {
  while (written < input.size()) {
    const ssize_t n = ::write(fd, input.data() + written, std::min(kChunk, input.size() - written));
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;  // EPIPE: it stopped reading, its status will say why
  }
  return false;
}

enum class Pumped { ended, late, cancelled };

// Feeds the input and collects both outputs until both end, the deadline
// passes or the export is called off.
Pumped pump(Child& c, const Invocation& inv, std::string_view input, std::string& out, ErrSink& err,
            Clock::time_point deadline) {
  for (int fd : {c.in, c.out, c.err}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const auto nap = inv.cancel ? std::chrono::milliseconds(kCancelNap) : std::chrono::milliseconds(60'000);
  const auto to_out = [&](const char* b, size_t n) { out.append(b, n); };
  size_t written = 0;
  if (input.empty()) close_fd(c.in);
  while (c.out >= 0 || c.err >= 0) {
    if (inv.cancel && inv.cancel->load()) return Pumped::cancelled;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Pumped::late;
    pollfd fds[3] = {{c.in, POLLOUT, 0}, {c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
    const int ready = ::poll(fds, 3, static_cast<int>(std::min(left, nap).count()));
    if (ready < 0 && errno != EINTR) return Pumped::late;
    if (ready <= 0) continue;
    if (c.in >= 0 && fds[0].revents && !feed(c.in, input, written)) close_fd(c.in);
    if (c.out >= 0 && fds[1].revents && !drain(c.out, to_out)) close_fd(c.out);
    if (c.err >= 0 && fds[2].revents && !drain(c.err, err)) close_fd(c.err);
  }
  close_fd(c.in);
  return Pumped::ended;
}

// Waits for the child to exit (without reaping it) until the deadline.
bool exited_by(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kReapNap);
  }
}

// Kills what is left of its group, then reaps it: the raw wait status.
int finish(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string seconds(std::chrono::milliseconds limit) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return s >= 1 ? std::to_string(s) + " s" : std::to_string(limit.count()) + " ms";
}

// The outcome as the caller reports it.
Result<std::string> outcome(const Invocation& inv, Pumped pumped, bool exiting, int status, std::string out,
                            const std::string& err) {
  const std::string tail = tail_of(err);
  const std::string said = tail.empty() ? "" : ": " + tail;
  const bool in_time = pumped == Pumped::ended;
  if (pumped == Pumped::cancelled) return Err{std::string(kCancelled)};
  if (exiting && WIFSIGNALED(status)) return Err{inv.name + " was stopped: the application is exiting"};
  if (!in_time) return Err{inv.name + " took longer than " + seconds(inv.limit) + " and was stopped"};
  if (WIFSIGNALED(status)) return Err{inv.name + " was killed by signal " + std::to_string(WTERMSIG(status)) + said};
  if (WEXITSTATUS(status) != 0)
    return Err{inv.name + " failed with exit status " + std::to_string(WEXITSTATUS(status)) + said};
  if (!tail.empty()) logger("export")->debug("{}: {}", inv.name, tail);
  return out;
}

}  // namespace

Result<std::string> run_converter(const Invocation& inv) {
  // A converter that dies before reading all its input must not take us
  // with it: SIGPIPE is held on this thread and taken back afterwards.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  const auto restore = [&] {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  };

  Result<Child> started = start_child(inv.program, inv.args, inv.cwd);
  if (!started) {
    restore();
    return Err{"cannot start " + inv.name + ": " + started.error()};
  }
  Child c = *started;
  if (!enrol(c.pid)) {
    for (int* fd : {&c.in, &c.out, &c.err}) close_fd(*fd);
    finish(c.pid);
    restore();
    return Err{inv.name + " was stopped: the application is exiting"};
  }
  const Clock::time_point deadline = Clock::now() + inv.limit;
  const std::string late = inv.later.valid() ? inv.later.get() : std::string();
  std::string out;
  ErrSink err(inv.progress);
  Pumped pumped = pump(c, inv, inv.later.valid() ? std::string_view(late) : std::string_view(inv.input), out, err, deadline);
  for (int* fd : {&c.in, &c.out, &c.err}) close_fd(*fd);
  if (pumped == Pumped::ended && !exited_by(c.pid, deadline)) pumped = Pumped::late;
  const bool exiting = withdraw(c.pid);
  const int status = finish(c.pid);
  restore();
  return outcome(inv, pumped, exiting, status, std::move(out), err.text());
}

void stop_converters() {
  std::lock_guard lock(running_mu);
  stopping = true;
  for (pid_t pid : running) ::kill(-pid, SIGKILL);
}

}  // namespace plumeo::exporter
