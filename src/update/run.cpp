/*
 * Runs a program through start_child, closes its standard input at once so that reading it meets
 * end of file, gathers output and errors side by side until both pipes end, and then collects the
 * exit status.
 */
#include "update/run.h"

#include <poll.h>
#include <cerrno>
#include <unistd.h>

#include "util/child.h"

namespace plumeo::update {

Result<Ran> run_program(const std::string& program, const std::vector<std::string>& args) {
  Result<Child> started = start_child(program, args, "");
  if (!started) return Err{started.error()};
  Child c = *started;
  close_fd(c.in);
  Ran ran;
  // Both pipes at once: a program that fills one while we wait on the other would stall.
  pollfd fds[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
  std::string* sinks[2] = {&ran.out, &ran.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[8192];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips an entry with a negative descriptor, so an ended pipe drops out while the
        // other is still read. The real descriptor stays in c, to be closed after the loop.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  close_fd(c.out);
  close_fd(c.err);
  ran.status = wait_child(c.pid).value_or(-1);
  return ran;
}

}  // namespace plumeo::update
