#include "api/server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/config.h"
#include "api/routes.h"
#include "gate/gate.h"
#include "util/json.h"
#include "util/log.h"

namespace plumeo::api {
namespace {

// SO_REUSEADDR (a restart finds the port in TIME_WAIT) but not the library's
// SO_REUSEPORT, which would let a second instance share the port with the
// first and split its requests: a port in use must count as taken.
void socket_options(int sock) {
  const int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

std::optional<std::string> header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

void send(httplib::Response& res, const ApiReply& reply) {
  res.status = reply.status;
  res.set_content(compact_json(reply.body), "application/json");
}

// The whole of a request, body included, must arrive within this time of
// the connection's arrival: the companion sends small requests at once, and
// a client that does not must not hold the one serving thread.
constexpr auto kRequestDeadline = std::chrono::seconds(2);
// A body of up to this size is waited for before the request is served.
constexpr size_t kWaitedBody = 4u << 20;

gate::GateOptions gate_options() {
  gate::GateOptions o;
  o.lobby.head_deadline = kRequestDeadline;
  o.lobby.body_bytes = kWaitedBody;
  o.lanes = {{1}};
  return o;
}

// A server that can give up its bound socket before it ever listened: a
// port held but never served would leave the companion's requests hanging.
// Its connections pass the gate: one request at a time, in arrival order,
// each whole before it is served.
class Http : public gate::GatedServer {
 public:
  Http() : GatedServer(gate_options()) {}
  void release() {
    const int sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) ::close(sock);
  }
};

}  // namespace

struct ApiServer::Impl {
  Http http;
  std::thread thread;
  std::atomic<bool> ended{false};
};

ApiServer::ApiServer(std::unique_ptr<Impl> impl, uint16_t port, std::string token)
    : impl_(std::move(impl)), port_(port), token_(std::move(token)) {}

ApiServer::~ApiServer() {
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

Result<std::unique_ptr<ApiServer>> ApiServer::start(ApiShared& shared, uint16_t preferred) {
  Result<std::string> folder = api_config_folder();
  if (!folder) return Err{folder.error()};
  std::string token = api_token(*folder);

  auto impl = std::make_unique<Impl>();
  Http& http = impl->http;
  // Every connection closes after its answer.
  http.set_socket_options(socket_options);
  http.set_tcp_nodelay(true);
  http.set_keep_alive_max_count(1);
  // Authentication before anything else: an unknown path without the token
  // is refused, not reported missing, and its body is never read.
  http.set_pre_routing_handler([token](const httplib::Request& req, httplib::Response& res) {
    if (std::optional<ApiReply> refused = refuse_unauthorized(header(req, "Authorization"), token)) {
      send(res, *refused);
      return httplib::Server::HandlerResponse::Handled;
    }
    // Never compress: on loopback it only costs.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const auto route = [&shared, token](const httplib::Request& req, httplib::Response& res) {
    send(res, handle(shared, token, {req.method, req.target, header(req, "Authorization"), req.body}));
  };
  http.Get(".*", route);
  http.Post(".*", route);
  http.Put(".*", route);
  http.Patch(".*", route);
  http.Delete(".*", route);
  http.Options(".*", route);

  int port = preferred != 0 && http.bind_to_port("127.0.0.1", preferred) ? preferred : -1;
  if (port < 0) port = http.bind_to_any_port("127.0.0.1");
  if (port <= 0) return Err{"HTTP 绑定失败: no free port on 127.0.0.1"};
  if (Status written = write_api_file(*folder, static_cast<uint16_t>(port), token); !written) {
    http.release();
    return Err{written.error()};
  }
  std::atomic<bool>& ended = impl->ended;
  impl->thread = std::thread([&http, &ended] {
    http.listen_after_bind();
    ended = true;
  });
  // A stop before the loop runs would be lost, and the join would hang.
  while (!http.is_running() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  logger("api")->info("local API on 127.0.0.1:{}", port);
  return std::unique_ptr<ApiServer>(new ApiServer(std::move(impl), static_cast<uint16_t>(port), std::move(token)));
}

}  // namespace plumeo::api
