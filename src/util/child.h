// Child processes with pipes (the assistant program, the converters, the
// release query): start one in its own process group with all three
// standard streams piped, write lines to it, read its output as lines, kill
// and reap it. Every descriptor is close-on-exec, so no other child inherits
// another's pipes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace plumeo {

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;  // our ends: its standard input, output, error
};

// Starts `program` (looked up on PATH when it has no "/") with `args` in
// `cwd`, environment inherited. The error is the system's text.
Result<Child> start_child(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// True when `program --version` runs and exits with status 0, output discarded.
bool answers_version(const std::string& program);

// Writes all bytes; a closed pipe is an error here, never a SIGPIPE for the
// whole process. The error is the system's text.
Status write_pipe(int fd, std::string_view bytes);

// Kills the child's whole process group and reaps the child.
void kill_and_reap(pid_t pid);
// Waits for the child: its exit status, or nothing when a signal ended it.
std::optional<int> wait_child(pid_t pid);

void close_fd(int& fd);

// Lines of a pipe, read through an 8192-byte buffer. Ends at end of file, a
// read error or a line that is not UTF-8.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  std::optional<std::string> next();

 private:
  int fd_;
  std::string buffered_;
  bool done_ = false;
};

}  // namespace plumeo
