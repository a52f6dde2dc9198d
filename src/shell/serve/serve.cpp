#include "shell/serve/serve.h"

#include <httplib.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include "app/assets.h"
#include "app/core.h"
#include "app/open_request.h"
#include "gate/gate.h"
#include "shell/serve/admission.h"
#include "shell/serve/event_stream.h"
#include "shell/serve/facilities.h"
#include "shell/serve/files.h"
#include "shell/serve/launch.h"
#include "shell/serve/upload.h"
#include "util/fsio.h"
#include "util/json.h"
#include "util/log.h"
#include "util/token.h"

extern char** environ;

namespace plumeo::serve {
namespace {

using httplib::Request;
using httplib::Response;
using namespace std::chrono_literals;

// A connection waits in the lobby (gate.h) until its request's head is whole,
// at most kHeadDeadline from its arrival or its last answer, then is served
// in its lane: commands, event streams and everything else have threads of
// their own, so neither a flood of streams nor slow page loads can take
// the threads commands need.
constexpr auto kHeadDeadline = 2s;
constexpr size_t kPerPeerWaiting = 128;
enum LaneIndex : size_t { kCommandLane, kStreamLane, kPublicLane };
constexpr size_t kCommandThreads = 256;
constexpr size_t kStreamThreads = kMaxStreams + 16;  // a stream past the cap must reach its handler to evict the oldest
constexpr size_t kPublicThreads = 32;
constexpr time_t kReadSeconds = 2;  // waiting for the next bytes of a trusted request's body
constexpr auto kStreamKeepAlive = 10s;
constexpr auto kRedirectLifetime = 60s;

struct Context {
  std::string token;
  int port = 0;
  std::string ui_root;
  Core* core = nullptr;
  EventStream* events = nullptr;
};

void plain(Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// What the library would otherwise do with a request on its own: compress
// the answer when the client accepts it (on loopback that only costs: a
// 1.6 MB answer took seconds with Brotli), and cut answers to the Range
// header with arithmetic that trusts it. Files answer ranges themselves.
// The request is the library's own non-const object, handed on as const.
void take_over(const Request& req) {
  Request& mine = const_cast<Request&>(req);
  mine.headers.erase("Accept-Encoding");
  mine.ranges.clear();
}

void ipc(const Context& ctx, const Request& req, Response& res) {
  const std::string name = req.matches[1];
  res.set_header("Cache-Control", "no-store");
  Result<Json> args = req.body.empty() ? Result<Json>(Json::object()) : parse_body(req.body);
  if (!args) {
    res.status = 400;
    return res.set_content(compact_json(envelope(args)), "application/json");
  }
  Result<Json> answer = ctx.core->commands().call(name, *args);
  if (!answer) logger("app")->debug("command {} refused: {}", name, answer.error());
  res.set_content(utf8_json(envelope(std::move(answer))), "application/json");
}

// A reconnecting EventSource names the last record it saw in Last-Event-ID;
// a page that opens a new one may name it in the query instead.
std::optional<std::string> last_event_id(const Request& req) {
  if (req.has_header("Last-Event-ID")) return req.get_header_value("Last-Event-ID");
  if (req.has_param("lastEventId")) return req.get_param_value("lastEventId");
  return std::nullopt;
}

void events(const Context& ctx, const Request& req, Response& res) {
  std::shared_ptr<Subscriber> sub = ctx.events->subscribe(last_event_id(req));
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Accel-Buffering", "no");
  // When the stream ends (at exit) the connection ends too, not idles.
  res.set_header("Connection", "close");
  bool greeted = false;
  res.set_chunked_content_provider(
      "text/event-stream",
      [sub, greeted](size_t, httplib::DataSink& sink) mutable {
        if (!greeted) {
          greeted = true;
          // An id with no data moves the browser's last id without an event.
          const std::string greeting = ": connected\nretry: 1000\nid: " + sub->resume_id() + "\n\n";
          return sink.write(greeting.data(), greeting.size());
        }
        std::optional<std::vector<Record>> records = sub->wait(kStreamKeepAlive);
        if (!records) {
          sink.done();
          return true;
        }
        if (records->empty()) {
          static constexpr std::string_view kKeepAlive = ": keep-alive\n\n";
          return sink.write(kKeepAlive.data(), kKeepAlive.size());
        }
        for (const Record& r : *records)
          if (!sink.write(r->data(), r->size())) return false;
        return true;
      },
      [events = ctx.events, sub](bool) { events->unsubscribe(sub); });
}

void asset(const Context& ctx, const Request& req, Response& res) {
  // The raw target, decoded once: the path inside may itself contain "%".
  const std::string target = req.target.substr(0, req.target.find('?'));
  const std::optional<std::string> path = percent_decode(std::string_view(target).substr(7));
  const std::optional<std::string> file = path ? ctx.core->assets().resolve(*path) : std::nullopt;
  if (!file) return plain(res, 403, "not in a granted folder");
  // A granted folder may hold an SVG or HTML file: never let it run script here.
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  send_file(req, res, *file);
}

void ui(const Context& ctx, const Request& req, Response& res) {
  const std::optional<std::string> file = ui_file(ctx.ui_root, req.path);
  if (!file) {
    if (req.path == "/") return plain(res, 404, "the front end is not built: run `cd ui && npm run build`");
    return plain(res, 404, "not found");
  }
  if (file->ends_with(".html")) {
    res.set_header("Cache-Control", "no-store");
    return send_page(res, *file);
  }
  if (file->ends_with("/d2-worker.js")) res.set_header("Content-Security-Policy", page_policy(*file, {}));
  res.set_header("X-Frame-Options", "DENY");
  send_file(req, res, *file);
}

void routes(httplib::Server& server, const Context& ctx) {
  server.set_pre_routing_handler([&ctx](const Request& req, Response& res) {
    if (const std::optional<Refusal> r = refuse(req, ctx.port, ctx.token)) {
      if (r->status == 401) res.set_header("WWW-Authenticate", "Bearer");
      plain(res, r->status, r->text);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (authorized(req, ctx.token)) gate::GatedServer::trust_request();
    take_over(req);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Post(R"(/ipc/([^/]+))", [&ctx](const Request& req, Response& res) { ipc(ctx, req, res); });
  server.Get("/events", [&ctx](const Request& req, Response& res) { events(ctx, req, res); });
  server.Get(R"(/asset/.*)", [&ctx](const Request& req, Response& res) { asset(ctx, req, res); });
  server.Get(R"(/.*)", [&ctx](const Request& req, Response& res) { ui(ctx, req, res); });
}

// Small answers leave at once (Nagle's algorithm held them ~40 ms on a
// reused connection); accepted sockets inherit the listener's TCP_NODELAY.
// SO_REUSEADDR but not the library's SO_REUSEPORT: a second process must
// not be able to listen on our port beside us.
void socket_options(int sock) {
  const int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// The library listens with a backlog of 5: a burst of connections (a page
// loading, a flood of idle sockets) overflowed it, and every connection
// dropped there waited a second for its retry. listen() again widens it.
class Server : public gate::GatedServer {
 public:
  Server() : GatedServer(gate_options()) {}
  void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }

 private:
  static gate::GateOptions gate_options() {
    gate::GateOptions o;
    o.lobby.head_deadline = kHeadDeadline;
    o.lobby.per_peer = kPerPeerWaiting;
    o.lanes = {{kCommandThreads}, {kStreamThreads}, {kPublicThreads}};
    o.lane_of = [](std::string_view head) -> size_t {
      if (head.starts_with("POST /ipc/")) return kCommandLane;
      if (head.starts_with("GET /events ") || head.starts_with("GET /events?")) return kStreamLane;
      return kPublicLane;
    };
    return o;
  }
};

void configure(httplib::Server& server) {
  server.set_socket_options(socket_options);
  server.set_tcp_nodelay(true);
  // What the answers' Keep-Alive header promises: the lobby's deadline.
  server.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kHeadDeadline).count());
  server.set_read_timeout(kReadSeconds, 0);
  server.set_payload_max_length(256u << 20);
}

// --port N wins; else the port of the last run when it is free; else any.
int listen_port(httplib::Server& server, std::optional<uint16_t> port) {
  if (port) {
    if (*port == 0) return server.bind_to_any_port("127.0.0.1");
    return server.bind_to_port("127.0.0.1", *port) ? *port : -1;
  }
  if (const std::optional<uint16_t> last = remembered_port(); last && server.bind_to_port("127.0.0.1", *last))
    return *last;
  return server.bind_to_any_port("127.0.0.1");
}

// Hands the address to the desktop's default browser through a file only
// the user can read (the opener's command line is public); reaped by a worker.
void open_browser(const RedirectFile& page, Workers& workers) {
  if (page.path().empty()) {
    logger("app")->warn("cannot open a browser: {}", page.error());
    return;
  }
  pid_t pid;
  std::vector<char*> argv = {const_cast<char*>("xdg-open"), const_cast<char*>(page.path().c_str()), nullptr};
  if (const int err = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ); err != 0) {
    logger("app")->warn("cannot open a browser: {}", errno_text(err));
    return;
  }
  workers.post([pid] { waitpid(pid, nullptr, 0); });
}

// Ctrl+C and SIGTERM become exit requests, each passing through the
// handshake. The handler only writes a byte to a pipe (whichever thread it
// interrupts); the watch thread turns each byte into a request. With no page
// connected nobody can answer "app-exiting", so the handshake's three
// requests are made at once: the document is saved and the process ends
// instead of waiting out the fallbacks.
int signal_pipe[2] = {-1, -1};

class SignalWatch {
 public:
  SignalWatch(Core& core, EventStream& stream, const Server& server) {
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      logger("app")->warn("Ctrl+C cannot ask to quit: {}", errno_text(errno));
      return;
    }
    struct sigaction action = {};
    action.sa_handler = [](int) {
      const int saved = errno;
      [[maybe_unused]] ssize_t n = write(signal_pipe[1], "q", 1);
      errno = saved;
    };
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    thread_ = std::thread([this, &core, &stream, &server] {
      while (!stop_) {
        pollfd p{signal_pipe[0], POLLIN, 0};
        // A signal caught before the server listens waits in the pipe: a stop
        // asked of a server not yet listening would be lost, and it would never end.
        if (!server.is_running() || poll(&p, 1, 200) <= 0) {
          if (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        char byte;
        while (read(signal_pipe[0], &byte, 1) == 1) {
          if (!said_) std::cerr << "plumeo: saving and exiting…" << std::endl;
          said_ = true;
          const int requests = stream.open_streams() == 0 ? 3 : 1;
          for (int i = 0; i < requests; ++i) core.request_exit();
        }
      }
    });
  }
  ~SignalWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  bool said_ = false;
  std::thread thread_;
};

}  // namespace

int run_serve(const ServeOptions& options) {
  EventStream stream;
  Server server;
  Context ctx;
  // A restarted server must answer the tab that is still open: same token, same port.
  ctx.token = options.token.empty() ? kept_token() : options.token;
  const std::optional<uint16_t> handed_port = handed_over_port();
  std::error_code ec;
  ctx.ui_root = std::filesystem::weakly_canonical(ui_dir(), ec).string();
  if (!std::filesystem::exists(ctx.ui_root + "/index.html"))
    logger("app")->warn("the front end is not built in {}: run `cd ui && npm run build`", ctx.ui_root);

  Core core(stream, [&] {
    stream.close();
    server.stop();
  });
  BrowserFacilities facilities;
  register_shell_commands(core.commands(), facilities);
  OpenRequest open_request;
  if (!options.open_path.empty()) open_request.put(options.open_path, options.not_opened);
  register_open_request_command(core.commands(), open_request);
  ctx.core = &core;
  ctx.events = &stream;
  core.lifecycle().before_restart = [&ctx] { hand_over_address(static_cast<uint16_t>(ctx.port), ctx.token); };

  configure(server);
  routes(server, ctx);
  add_upload_route(server, core.docs());
  ctx.port = listen_port(server, handed_port ? handed_port : options.port);
  if (ctx.port <= 0) {
    std::cerr << "plumeo: cannot listen on 127.0.0.1:" << options.port.value_or(0) << '\n';
    return 1;
  }
  server.widen_backlog();
  remember_port(static_cast<uint16_t>(ctx.port));
  const std::string url = "http://127.0.0.1:" + std::to_string(ctx.port) + "/#token=" + ctx.token;
  std::optional<RedirectFile> page;
  {
    // Watching before the address is printed: whoever read it may stop us at once.
    SignalWatch watch(core, stream, server);
    std::cout << "Plumeo serving at " << url << std::endl;
    if (options.open) open_browser(page.emplace(url, kRedirectLifetime), core.workers());
    server.listen_after_bind();
  }
  server.close_gate();
  core.final_exit();
  return 0;
}

}  // namespace plumeo::serve
