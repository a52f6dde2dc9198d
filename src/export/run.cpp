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

#include "discuss/child.h"
#include "util/fsio.h"
#include "util/log.h"
#include "util/utf8.h"

namespace plumeo::exporter {
namespace {

using Clock = std::chrono::steady_clock;
using discuss::Child;
using discuss::close_fd;

constexpr size_t kTailBytes = 2000;  // enough for pandoc's last few messages
constexpr size_t kChunk = 64 * 1024;
constexpr auto kReapNap = std::chrono::milliseconds(2);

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

// Reads what is there; false at end of file or on an error.
bool drain(int fd, std::string& sink, bool tail_only) {
  char buf[kChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      if (tail_only) keep_tail(sink, buf, static_cast<size_t>(n));
      else sink.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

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

// Feeds the input and collects both outputs until both end; false when the
// deadline passed first.
bool pump(Child& c, std::string_view input, std::string& out, std::string& err, Clock::time_point deadline) {
  for (int fd : {c.in, c.out, c.err}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t written = 0;
  if (input.empty()) close_fd(c.in);
  while (c.out >= 0 || c.err >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[3] = {{c.in, POLLOUT, 0}, {c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
    const int ready = ::poll(fds, 3, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (c.in >= 0 && fds[0].revents && !feed(c.in, input, written)) close_fd(c.in);
    if (c.out >= 0 && fds[1].revents && !drain(c.out, out, false)) close_fd(c.out);
    if (c.err >= 0 && fds[2].revents && !drain(c.err, err, true)) close_fd(c.err);
  }
  close_fd(c.in);
  return true;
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
Result<std::string> outcome(const Invocation& inv, bool in_time, bool exiting, int status, std::string out,
                            const std::string& err) {
  const std::string tail = tail_of(err);
  const std::string said = tail.empty() ? "" : ": " + tail;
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

  Result<Child> started = discuss::start_child(inv.program, inv.args, inv.cwd);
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
  std::string out, err;
  bool in_time = pump(c, inv.later.valid() ? std::string_view(late) : std::string_view(inv.input), out, err, deadline);
  for (int* fd : {&c.in, &c.out, &c.err}) close_fd(*fd);
  in_time = in_time && exited_by(c.pid, deadline);
  const bool exiting = withdraw(c.pid);
  const int status = finish(c.pid);
  restore();
  return outcome(inv, in_time, exiting, status, std::move(out), err);
}

void stop_converters() {
  std::lock_guard lock(running_mu);
  stopping = true;
  for (pid_t pid : running) ::kill(-pid, SIGKILL);
}

}  // namespace plumeo::exporter
