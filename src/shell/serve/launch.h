// How browser mode starts: the port and token it keeps between runs (in the
// configuration folder, so a bookmarked address and an open tab keep
// working across a restart), and the
// hand-over of its address to a browser through a file only the user can
// read, since a command line is visible to every local user.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace plumeo::serve {

// The port of the last run, if one was remembered.
std::optional<uint16_t> remembered_port();
// Failures are logged: a forgotten port costs only a new address.
void remember_port(uint16_t port);

// The token of the last run, kept in "serve-token" (0600, in a 0700
// folder); a new one is made and kept when that file is missing, not the
// user's own private file, or holds no acceptable 64-character token.
// A token that cannot be kept is still used: the failure is logged.
std::string kept_token();

// restart_app hands this run's address to the next one: the same port even
// where it was chosen freely, and the same token.
void hand_over_address(uint16_t port, const std::string& token);
// The port a restart handed over, once (the hand-over is cleared).
std::optional<uint16_t> handed_over_port();

// A page that sends the browser on to `url`, readable only by the user, in
// the runtime folder ($XDG_RUNTIME_DIR/plumeo, else the configuration
// folder). It is removed after `lifetime` or when this object ends, whichever
// comes first.
class RedirectFile {
 public:
  RedirectFile(const std::string& url, std::chrono::milliseconds lifetime);
  ~RedirectFile();
  RedirectFile(const RedirectFile&) = delete;
  RedirectFile& operator=(const RedirectFile&) = delete;

  // The file's path, or empty when it could not be written (`error` says why).
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_, error_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ending_ = false;
  std::thread remover_;
};

}  // namespace plumeo::serve
