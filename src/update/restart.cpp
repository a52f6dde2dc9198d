#include "update/restart.h"

#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace plumeo::update {
namespace {

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\0', start);
    out.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

Result<bool> replace_process(const std::string& binary) {
  std::vector<std::string> args = own_arguments();
  if (args.empty()) args.push_back(binary);
  args[0] = binary;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Listening sockets, pipes and locks of this run must not outlive it in
  // the new one (a held port or lock would refuse the new run its own).
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(binary.c_str(), argv.data());
  return Err{"cannot start " + binary + ": " + std::strerror(errno)};
}

}  // namespace plumeo::update
