// Where a connection waits until its request's head has arrived whole, on
// one thread that polls every waiting socket: no serving thread is given to
// a connection that has sent nothing, or half a head a byte at a time. Each
// visit has one fixed deadline (not renewed by each byte), each peer address
// a cap on its waiting connections (the oldest is dropped beyond it), and
// the room as a whole a cap of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plumeo::gate {

// An accepted socket and the bytes read from it but not yet served.
struct Connection {
  int fd = -1;
  std::string buffer;
  std::string peer;    // the remote address
  size_t served = 0;   // requests answered on it so far
  std::chrono::steady_clock::time_point deadline;  // for the whole of the next request
};

struct LobbyLimits {
  std::chrono::milliseconds head_deadline{2000};  // from entering the room to the head's last byte
  size_t per_peer = 128;                          // connections of one address waiting at once
  size_t waiting = 2048;                          // connections waiting at once
  size_t head_bytes = 64 * 1024;                  // a longer head is dropped
  // When not 0, a body announced by Content-Length up to this size is
  // waited for here too, so that a slow sender never holds a serving thread.
  size_t body_bytes = 0;
};

class Lobby {
 public:
  // `ready` takes each connection whose head is whole, on the lobby's thread:
  // it must only hand the connection on.
  Lobby(LobbyLimits limits, std::function<void(Connection&&)> ready);
  ~Lobby();  // closes every waiting connection
  Lobby(const Lobby&) = delete;
  Lobby& operator=(const Lobby&) = delete;

  // A new socket, or one whose last answer left it open. Closed at once
  // once the lobby has stopped.
  void admit(Connection&& c);
  // Hands nothing on from here on, and waits for the lobby's thread.
  void stop();

  // The length of the head at the start of `buffer`, or 0 while it is not whole.
  static size_t head_length(const std::string& buffer, size_t scanned_from = 0);
  // The value of the head's first header `name` (in any case), trimmed.
  static std::optional<std::string_view> header(std::string_view head, std::string_view name);
  // The bytes of the head's Content-Length, or 0 when it names none.
  static size_t content_length(std::string_view head);

 private:
  struct Waiting {
    Connection conn;
    std::chrono::steady_clock::time_point deadline;
    size_t scanned = 0;    // bytes of the buffer already searched for the head's end
    bool evicted = false;  // pushed out by a cap; the thread closes it
  };
  enum class Step { wait, ready, close };

  void run();
  // With mu_ held: marks the oldest waiting connection of `peer` (or of
  // anyone, when `peer` is null) for closing.
  void evict_oldest(const std::string* peer);
  Step read_some(Waiting& w);
  bool whole(Waiting& w) const;
  void forget(const Waiting& w);  // with mu_ held
  void wake();

  const LobbyLimits limits_;
  const std::function<void(Connection&&)> ready_;
  std::mutex mu_;
  // Oldest first. Only the thread removes entries, so the ones it polls
  // keep their places while admit() appends.
  std::vector<Waiting> waiting_;
  std::map<std::string, size_t> per_peer_;  // not evicted, by address
  size_t count_ = 0;                        // not evicted
  bool stopping_ = false;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace plumeo::gate
