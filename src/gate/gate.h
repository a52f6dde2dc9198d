// The HTTP server under both local servers (browser mode and the local
// API). Its connections pass a lobby (lobby.h) before they are served: a
// connection gets a serving thread only once its request's head is whole,
// and gives it back between requests. Requests are sorted into lanes by
// their head (commands, event streams, the rest), each lane with its own
// threads, so that no kind of client can take the threads another kind
// needs. Until a request is trusted (trust_request(), called by the
// pre-routing handler once the token matched) all of it, body included,
// must arrive by the lobby's deadline; a trusted one reads at the usual
// per-read timeout.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "gate/lobby.h"
#include "gate/pool.h"

namespace plumeo::gate {

struct Lane {
  size_t threads;  // requests of this lane served at once; the rest queue
};

struct GateOptions {
  LobbyLimits lobby;
  std::vector<Lane> lanes;
  // The lane of a request, from its head (the request line first).
  std::function<size_t(std::string_view head)> lane_of = [](std::string_view) { return size_t{0}; };
  std::chrono::milliseconds thread_idle_retire{30000};
};

class GatedServer : public httplib::Server {
 public:
  explicit GatedServer(GateOptions options);
  ~GatedServer() override;

  // Ends the lobby and waits for the requests being served (after stop()).
  void close_gate();
  // Lifts the whole-request deadline from the request being served on this thread.
  static void trust_request();

 private:
  bool process_and_close_socket(socket_t sock) override;
  void serve(Connection&& c);

  GateOptions options_;
  std::vector<std::unique_ptr<ConnectionPool>> lanes_;
  std::unique_ptr<Lobby> lobby_;
};

}  // namespace plumeo::gate
