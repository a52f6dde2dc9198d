/*
 * Starts child processes, exchanges bytes with them and collects their exit status. start_child
 * makes three pipes, hands one end of each to the child and keeps the other; the caller then owns
 * those descriptors and the pid, and must close and reap them. spawn() is shared with
 * answers_version, which needs no pipes. A pid is reaped once, by wait_child or kill_and_reap,
 * after which the system may reuse the number. LineReader borrows its descriptor and does not
 * close it.
 */
#include "util/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "util/fsio.h"
#include "util/utf8.h"

extern char** environ;

namespace plumeo {
namespace {

constexpr size_t kReadBuffer = 8192;

struct Pipe {
  int read = -1, write = -1;
};

int make_pipe(Pipe& p) {
  int fds[2];
  // The flag is set as the pipe is made; setting it afterwards would leave a gap in which another
  // thread's spawn could inherit the ends.
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  p = {fds[0], fds[1]};
  return 0;
}

// Spawns with the given file actions; posix_spawn's error number, or 0.
int spawn(pid_t& pid, const std::string& program, const std::vector<std::string>& args,
          const posix_spawn_file_actions_t* actions) {
  // The pointers refer to the caller's strings, which outlive the spawn call. The program's name
  // goes first as argv[0], and the list must end in a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group: a kill reaches whatever the program started too.
  posix_spawnattr_setpgroup(&attr, 0);
  // A child inherits the signal mask of the thread that starts it, so the empty set keeps signals
  // blocked here from staying blocked there.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  const bool search = program.find('/') == std::string::npos;
  const int err = search ? posix_spawnp(&pid, program.c_str(), actions, &attr, argv.data(), environ)
                         : posix_spawn(&pid, program.c_str(), actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return err;
}

}  // namespace

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  // Resetting to -1 makes a second call do nothing, so cleanup code can close descriptors that
  // were closed already or never opened.
  fd = -1;
}

Result<Child> start_child(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  Pipe in, out, err;
  for (Pipe* p : {&in, &out, &err})
    if (const int e = make_pipe(*p)) {
      // If the second pipe fails, the first is open and the other two still hold -1, so closing
      // all six ends is right at whichever pipe the failure came.
      for (Pipe* q : {&in, &out, &err}) close_fd(q->read), close_fd(q->write);
      return Err{errno_text(e)};
    }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lose the close-on-exec flag, so the child keeps these three streams
  // while the original pipe ends close when the program starts.
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  Child c;
  const int e = spawn(c.pid, program, args, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must be closed here even on success: while this process held a write end of
  // out or err, reading that pipe would never meet end of file.
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  if (e != 0) {
    close_fd(in.write), close_fd(out.read), close_fd(err.read);
    return Err{errno_text(e)};
  }
  c.in = in.write;
  c.out = out.read;
  c.err = err.read;
  return c;
}

bool answers_version(const std::string& program) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int e = spawn(pid, program, {"--version"}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) return false;
  const std::optional<int> code = wait_child(pid);
  return code && *code == 0;
}

Status write_pipe(int fd, std::string_view bytes) {
  // SIGPIPE is blocked on this thread while writing; one raised by the
  // write is taken back before the mask is restored.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  const int err = fd < 0 ? EBADF : write_all(fd, bytes);
  if (err == EPIPE) {
    // The zero timeout makes sigtimedwait only collect a signal already pending, and the loop ends
    // once there is none.
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (err) return Err{errno_text(err)};
  return {};
}

void kill_and_reap(pid_t pid) {
  // A Child begins with pid -1, for which the calls below would signal process 1 and then every
  // process within reach; 0 would hit our own group.
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  wait_child(pid);
}

std::optional<int> wait_child(pid_t pid) {
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid, &status, 0);
  while (r < 0 && errno == EINTR);
  // An exit with status 3 gives 3. Death by a signal gives nothing, and so does a failed waitpid,
  // for example on a child reaped before.
  if (r != pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

// Input "ab\ncd" gives "ab", then at end of file "cd", then nothing. An empty line comes back as
// an empty string, not as the end. UTF-8 is checked on whole lines, so a character split between
// two reads is joined first.
std::optional<std::string> LineReader::next() {
  while (!done_) {
    const size_t nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      if (!is_valid_utf8(line)) break;
      return line;
    }
    char buf[kReadBuffer];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      done_ = true;
      if (buffered_.empty() || !is_valid_utf8(buffered_)) return std::nullopt;
      return std::exchange(buffered_, std::string());
    }
    buffered_.append(buf, static_cast<size_t>(n));
  }
  done_ = true;
  return std::nullopt;
}

}  // namespace plumeo
