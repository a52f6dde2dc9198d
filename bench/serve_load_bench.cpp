// Browser mode under load, against a real `plumeo serve`:
// - with 200 event streams and 256 idle sockets held open, a command still
//   answers (target: every call within 100 ms);
// - under a hostile mix (200 event streams, 500 idle sockets and 520 slowloris
//   connections sending a byte of their head every 1.5 s, each group
//   reconnecting whatever the server drops), a command's p95 beside the same
//   server's quiet p95 (target: within 3x);
// - 50 clients editing their own sections of one document and saving it, for
//   60 s (PLUMEO_LOAD_SECONDS), lose nothing: every acknowledged edit is in
//   the file at the end, and no call is refused.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server.h"

namespace plumeo {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// `n` event streams opened at once; their sockets.
std::vector<int> open_streams(const Server& server, int n) {
  std::vector<int> held;
  const std::string stream_request = "GET /events?token=" + std::string(kBenchToken) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(server.port()) + "\r\n\r\n";
  for (int i = 0; i < n; ++i) {
    held.push_back(connect_to(server.port()));
    ::send(held.back(), stream_request.data(), stream_request.size(), 0);
  }
  return held;
}

void BM_CommandBesideStreamsAndIdleSockets(benchmark::State& state) {
  Server server;
  std::vector<int> held = open_streams(server, 200);
  // Held open: every stream has its greeting (or was closed as one too many).
  const auto burst = Clock::now();
  for (int fd : held) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 5000);
  }
  state.counters["streams_settled_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - burst).count();
  for (int i = 0; i < 256; ++i) held.push_back(connect_to(server.port()));
  std::this_thread::sleep_for(100ms);

  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    const nlohmann::json answer = server.call("shell_app_version", nlohmann::json::object());
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!answer.contains("ok")) state.SkipWithError("a command was not answered");
  }
  state.counters["first_ms"] = ms.front();
  std::sort(ms.begin(), ms.end());
  state.counters["max_ms"] = ms.back();
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["within_100ms"] = ms.back() <= 100.0;
  for (int fd : held) ::close(fd);
}
BENCHMARK(BM_CommandBesideStreamsAndIdleSockets)->Iterations(50)->Unit(benchmark::kMillisecond);

// Connections of an attacker that reconnects whatever the server closes:
// `idle` send nothing, the others send their head a byte every `pace`.
class Flood {
 public:
  Flood(int port, size_t idle, size_t slow, std::chrono::milliseconds pace) : port_(port) {
    const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Pad: ";
    for (size_t i = 0; i < idle + slow; ++i) socks_.push_back({connect_to(port), i >= idle, 0});
    thread_ = std::thread([this, head, pace] {
      auto next_byte = Clock::now() + pace;
      while (!stop_) {
        for (Sock& s : socks_) {
          pollfd p{s.fd, POLLIN | POLLRDHUP, 0};
          char buf[512];
          if (::poll(&p, 1, 0) > 0 && ::recv(s.fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) {
            ::close(s.fd);
            s = {connect_to(port_), s.slow, 0};
            ++reconnects;
          }
        }
        if (Clock::now() >= next_byte) {
          next_byte += pace;
          for (Sock& s : socks_)
            if (s.slow) {
              const char byte = s.sent < head.size() ? head[s.sent] : 'x';
              ::send(s.fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
              ++s.sent;
            }
        }
        std::this_thread::sleep_for(50ms);
      }
    });
  }
  ~Flood() {
    stop_ = true;
    thread_.join();
    for (Sock& s : socks_) ::close(s.fd);
  }
  std::atomic<long> reconnects{0};

 private:
  struct Sock {
    int fd;
    bool slow;
    size_t sent;
  };
  int port_;
  std::vector<Sock> socks_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The p95 of `n` calls of a quick command, in ms, each on a fresh connection
// as the page's first call after a pause is; a call not answered within 5 s
// counts as 5 s.
double command_p95(const Server& server, int n) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    httplib::Client c("127.0.0.1", server.port());
    c.set_connection_timeout(5, 0);
    c.set_read_timeout(5, 0);
    const auto start = Clock::now();
    const nlohmann::json answer = server.call("shell_app_version", nlohmann::json::object(), &c);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ms.push_back(answer.contains("ok") ? took : 5000.0);
    std::this_thread::sleep_for(20ms);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() * 95 / 100];
}

void BM_CommandUnderHostileMix(benchmark::State& state) {
  for (auto _ : state) {
    Server server;
    const double quiet = command_p95(server, 100);
    const std::vector<int> streams = open_streams(server, 200);
    Flood flood(server.port(), 500, 520, 1500ms);
    std::this_thread::sleep_for(5s);  // past the first deadlines: the flood is reconnecting
    const double mixed = command_p95(server, 100);
    state.counters["quiet_p95_ms"] = quiet;
    state.counters["mix_p95_ms"] = mixed;
    state.counters["ratio"] = mixed / quiet;
    state.counters["within_3x"] = mixed <= 3 * quiet;
    state.counters["flood_reconnects"] = static_cast<double>(flood.reconnects);
    for (int fd : streams) ::close(fd);
  }
}
BENCHMARK(BM_CommandUnderHostileMix)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 24 fixed characters and two digits make the 26 of a ULID: 7 ends in 07. Numbers must stay within
// 0 to 99, since 107 would end in 07 too.
std::string node_id(int n) {
  std::string s = "01ARZ3NDEKTSV4RRFFQ69G5F";
  s += static_cast<char>('0' + n / 10 % 10);
  s += static_cast<char>('0' + n % 10);
  return s;
}

void BM_FiftyWritersOneDocument(benchmark::State& state) {
  constexpr int kClients = 50;
  const char* env = std::getenv("PLUMEO_LOAD_SECONDS");
  const auto duration = std::chrono::seconds(env ? std::atoi(env) : 60);
  for (auto _ : state) {
    Server server;
    const std::string doc = server.dir() + "/essay.md";
    {
      std::ofstream out(doc);
      out << "# Essay <!-- vx:" << node_id(99) << " -->\n";
      for (int i = 0; i < kClients; ++i) out << "\n## Part " << i << " <!-- vx:" << node_id(i) << " -->\n\nstart\n";
    }
    const nlohmann::json opened = server.call("doc_open", {{"path", doc}});
    if (!opened.contains("ok")) return state.SkipWithError(("doc_open: " + opened.dump()).c_str());
    const uint64_t epoch = opened["ok"]["epoch"];
    server.call("watch_document", {{"path", doc}});

    std::atomic<long> calls{0}, refused{0};
    // Each thread writes only its own element, so no lock is needed, and the values are read after
    // the joins. A client left at -1 counts as lost.
    std::vector<int> last(kClients, -1);  // each client's last acknowledged edit
    const auto until = Clock::now() + duration;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.emplace_back([&, i] {
        httplib::Client c("127.0.0.1", server.port());
        c.set_keep_alive(true);
        for (int k = 0; Clock::now() < until; ++k) {
          // The closing newline makes the final search exact: "edit 1" can't match inside "edit
          // 12".
          const std::string body = "client " + std::to_string(i) + " edit " + std::to_string(k) + "\n";
          const nlohmann::json set = server.call("node_set_body", {{"id", node_id(i)}, {"body", body}, {"epoch", epoch}}, &c);
          if (set.contains("ok")) last[i] = k;
          const nlohmann::json saved = server.call("doc_save", {{"epoch", epoch}}, &c);
          calls += 2;
          refused += !set.contains("ok") + !saved.contains("ok");
        }
      });
    }
    for (std::thread& t : clients) t.join();
    // Saves once more after all writers have stopped, so an edit whose own save was refused can
    // still reach the file.
    if (!server.call("doc_save", {{"epoch", epoch}}).contains("ok")) ++refused;

    std::ifstream in(doc);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Counts clients, at most 50, not edits: each body replaces the one before, so only the last
    // acknowledged one is looked for.
    long lost = 0;
    for (int i = 0; i < kClients; ++i)
      if (last[i] < 0 || text.find("client " + std::to_string(i) + " edit " + std::to_string(last[i]) + "\n") == std::string::npos)
        ++lost;
    state.counters["calls"] = static_cast<double>(calls);
    state.counters["calls_per_s"] = static_cast<double>(calls) / static_cast<double>(duration.count());
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["lost"] = static_cast<double>(lost);
    if (lost) state.SkipWithError("acknowledged edits are missing from the file");
  }
}
// Wall time is used because the work happens in other threads and the server process, which the
// main thread's CPU time leaves out.
BENCHMARK(BM_FiftyWritersOneDocument)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace plumeo
