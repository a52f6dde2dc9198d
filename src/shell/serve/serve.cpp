#include "shell/serve/serve.h"

#include <httplib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include "app/core.h"
#include "shell/serve/event_stream.h"
#include "shell/serve/facilities.h"
#include "shell/serve/files.h"
#include "shell/serve/token.h"
#include "shell/serve/upload.h"
#include "util/fsio.h"
#include "util/log.h"

extern char** environ;

namespace plumeo::serve {
namespace {

using httplib::Request;
using httplib::Response;
using namespace std::chrono_literals;

// Each open event stream and each keep-alive connection holds one thread.
constexpr size_t kHttpThreads = 16;
constexpr auto kStreamKeepAlive = 10s;

struct Context {
  std::string token;
  int port = 0;
  std::string ui_root;
  Core* core = nullptr;
  EventStream* events = nullptr;
};

bool host_allowed(const std::string& host, int port) {
  const std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

bool needs_token(const std::string& path) {
  return path.starts_with("/ipc/") || path == "/events" || path.starts_with("/asset/");
}

// The bearer header everywhere; the query parameter only where the page
// cannot set headers (EventSource, <img>).
bool authorized(const Request& req, const std::string& token) {
  const std::string header = req.get_header_value("Authorization");
  if (header.starts_with("Bearer ") && token_matches(std::string_view(header).substr(7), token)) return true;
  const bool query_allowed = req.method == "GET" && !req.path.starts_with("/ipc/");
  return query_allowed && req.has_param("token") && token_matches(req.get_param_value("token"), token);
}

void plain(Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

void send_file(Response& res, const std::string& path) {
  std::string error;
  std::optional<std::string> bytes = read_file(path, error);
  if (!bytes) return plain(res, 404, "not found");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::move(*bytes), content_type(path).c_str());
}

void ipc(const Context& ctx, const Request& req, Response& res) {
  const std::string name = req.matches[1];
  nlohmann::ordered_json args = nlohmann::ordered_json::object();
  if (!req.body.empty()) {
    args = nlohmann::ordered_json::parse(req.body, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) return plain(res, 400, "the body is not JSON");
  }
  const Result<Json> answer = ctx.core->commands().call(name, args);
  if (!answer) logger("app")->debug("command {} refused: {}", name, answer.error());
  res.set_header("Cache-Control", "no-store");
  res.set_content(compact_json(envelope(answer)), "application/json");
}

void events(const Context& ctx, Response& res) {
  std::shared_ptr<Subscriber> sub = ctx.events->subscribe();
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Accel-Buffering", "no");
  // When the stream ends (at exit) the connection ends too, not idles.
  res.set_header("Connection", "close");
  bool greeted = false;
  res.set_chunked_content_provider(
      "text/event-stream",
      [sub, greeted](size_t, httplib::DataSink& sink) mutable {
        std::string chunk;
        if (!greeted) {
          greeted = true;
          chunk = ": connected\nretry: 1000\n\n";
        } else {
          std::optional<std::string> records = sub->wait(kStreamKeepAlive);
          if (!records) {
            sink.done();
            return true;
          }
          chunk = records->empty() ? ": keep-alive\n\n" : std::move(*records);
        }
        return sink.write(chunk.data(), chunk.size());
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
  send_file(res, *file);
}

void ui(const Context& ctx, const Request& req, Response& res) {
  const std::optional<std::string> file = ui_file(ctx.ui_root, req.path);
  if (!file) {
    if (req.path == "/") return plain(res, 404, "the front end is not built: run `cd ui && npm run build`");
    return plain(res, 404, "not found");
  }
  if (file->ends_with("index.html")) res.set_header("Cache-Control", "no-store");
  send_file(res, *file);
}

void routes(httplib::Server& server, const Context& ctx) {
  server.set_pre_routing_handler([&ctx](const Request& req, Response& res) {
    if (!host_allowed(req.get_header_value("Host"), ctx.port)) {
      plain(res, 403, "forbidden host");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (needs_token(req.path) && !authorized(req, ctx.token)) {
      res.set_header("WWW-Authenticate", "Bearer");
      plain(res, 401, "missing or wrong token");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Post(R"(/ipc/([^/]+))", [&ctx](const Request& req, Response& res) { ipc(ctx, req, res); });
  server.Get("/events", [&ctx](const Request&, Response& res) { events(ctx, res); });
  server.Get(R"(/asset/.*)", [&ctx](const Request& req, Response& res) { asset(ctx, req, res); });
  server.Get(R"(/.*)", [&ctx](const Request& req, Response& res) { ui(ctx, req, res); });
}

// Hands the address to the desktop's default browser; reaped by a worker.
void open_browser(const std::string& url, Workers& workers) {
  pid_t pid;
  std::vector<char*> argv = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  if (const int err = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ); err != 0) {
    logger("app")->warn("cannot open a browser: {}", errno_text(err));
    return;
  }
  workers.post([pid] { waitpid(pid, nullptr, 0); });
}

// Ctrl+C and SIGTERM become exit requests, each passing through the
// handshake. The handler only writes a byte to a pipe (whichever thread it
// interrupts); the watch thread turns each byte into a request.
int signal_pipe[2] = {-1, -1};

class SignalWatch {
 public:
  explicit SignalWatch(Core& core) {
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
    thread_ = std::thread([this, &core] {
      while (!stop_) {
        pollfd p{signal_pipe[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char byte;
        while (read(signal_pipe[0], &byte, 1) == 1) core.request_exit();
      }
    });
  }
  ~SignalWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

int run_serve(const ServeOptions& options) {
  EventStream stream;
  httplib::Server server;
  Context ctx;
  ctx.token = options.token.empty() ? random_token() : options.token;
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
  ctx.core = &core;
  ctx.events = &stream;

  server.new_task_queue = [] { return new httplib::ThreadPool(kHttpThreads); };
  server.set_keep_alive_timeout(2);
  server.set_payload_max_length(256u << 20);
  routes(server, ctx);
  add_upload_route(server, core.docs());
  ctx.port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                               : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
  if (ctx.port <= 0) {
    std::cerr << "plumeo: cannot listen on 127.0.0.1:" << options.port << '\n';
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(ctx.port) + "/#token=" + ctx.token;
  std::cout << "Plumeo serving at " << url << std::endl;
  if (options.open) open_browser(url, core.workers());

  {
    SignalWatch watch(core);
    server.listen_after_bind();
  }
  core.final_exit();
  return 0;
}

}  // namespace plumeo::serve
