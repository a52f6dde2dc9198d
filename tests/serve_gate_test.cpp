// Browser mode's front door against slow and idle clients, over real
// sockets: a request that has not shown the token must arrive whole by a
// fixed deadline (not one renewed by each byte), and a flood of such
// connections leaves commands their threads.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "gate/lobby.h"
#include "serve_harness.h"

namespace plumeo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Serve;

int connect_to(int port) {
  const int fd = testing::connect_loopback(port);
  if (fd < 0) ADD_FAILURE() << "cannot connect";
  return fd;
}

// Sends `at_once`, then `request` a byte every `pace` until the server
// answers or closes, or `limit` passes; what the server sent, and when.
struct Outcome {
  std::string answer;
  bool closed = false;
  std::chrono::milliseconds after{0};
};
Outcome trickle(int port, const std::string& at_once, const std::string& request, std::chrono::milliseconds pace,
               std::chrono::milliseconds limit) {
  const int fd = connect_to(port);
  ::send(fd, at_once.data(), at_once.size(), MSG_NOSIGNAL);
  Outcome out;
  const auto start = Clock::now();
  for (size_t sent = 0; Clock::now() - start < limit;) {
    if (sent < request.size()) ::send(fd, &request[sent++], 1, MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(pace.count())) > 0) {
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        out.closed = true;
        break;
      }
      out.answer.append(buf, static_cast<size_t>(n));
      if (out.answer.find("\r\n\r\n") != std::string::npos) break;
    }
  }
  out.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  ::close(fd);
  return out;
}

TEST(ServeGate, RequestsWithoutTheTokenMustArriveWholeByAFixedDeadline) {
  Serve s;
  const std::string host = "Host: " + s.host() + "\r\n";
  const std::string body(40, 'x');
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  struct Case {
    const char* what;
    std::string request;
    std::string status;  // the answer's status line; empty: closed without one
  } cases[] = {
      // A byte every 150 ms renewed the old per-read timeout for ever.
      {"a head a byte at a time", "GET / HTTP/1.1\r\n" + host + "X-Pad: " + std::string(60, 'p') + "\r\n\r\n",
       "HTTP/1.1 408"},
      // Cut off where the deadline falls; the library calls that a bad request.
      {"a public path's body a byte at a time", "POST /index.html HTTP/1.1\r\n" + host + length + "\r\n" + body,
       "HTTP/1.1 400"},
      // Refused before its body is read.
      {"a command without the token", "POST /ipc/shell_app_version HTTP/1.1\r\n" + host + length + "\r\n" + body,
       "HTTP/1.1 401"},
      // Shown the token, a slow body is the page's own upload: read on.
      {"a command with the token",
       "POST /ipc/shell_app_version HTTP/1.1\r\n" + host + "Authorization: " + s.bearer() + "\r\n" +
           "Content-Length: 30\r\n\r\n{\"x\":\"" + std::string(22, 'y') + "\"}",
       "HTTP/1.1 200"},
  };
  for (const Case& c : cases) {
    // A head with a body arrives at once, and the body dribbles in after it.
    const size_t head_end = c.request.find("\r\n\r\n") + 4;
    const size_t at_once = head_end < c.request.size() ? head_end : 0;
    const Outcome o = trickle(s.port(), c.request.substr(0, at_once), c.request.substr(at_once), 150ms, 8s);
    EXPECT_EQ(o.answer.substr(0, c.status.size()), c.status) << c.what << ": " << o.answer;
    if (c.status != "HTTP/1.1 200" && c.status != "HTTP/1.1 401") {
      EXPECT_LT(o.after, 4s) << c.what;
    }
  }
}

// 520 connections sending a byte every 1.5 s took all 512 serving threads:
// commands stopped.
TEST(ServeGate, AFloodOfSlowAndIdleConnectionsLeavesCommandsAnswering) {
  Serve s;
  std::vector<int> idle, slow;
  for (int i = 0; i < 200; ++i) idle.push_back(connect_to(s.port()));
  for (int i = 0; i < 520; ++i) slow.push_back(connect_to(s.port()));
  std::atomic<bool> stop{false};
  std::thread slowloris([&] {
    const std::string head = "GET / HTTP/1.1\r\nHost: " + s.host() + "\r\nX-Pad: ";
    for (size_t k = 0; !stop; ++k) {
      for (int& fd : slow) {
        const char byte = k < head.size() ? head[k] : 'x';
        if (::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
          ::close(fd);
          fd = connect_to(s.port());  // the attacker comes back
        }
      }
      for (int i = 0; i < 15 && !stop; ++i) std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(500ms);
  for (int i = 0; i < 6; ++i) {
    httplib::Client c = s.client();
    c.set_read_timeout(5, 0);
    c.set_connection_timeout(5, 0);
    auto res = c.Post("/ipc/shell_app_version", {{"Authorization", s.bearer()}}, "{}", "application/json");
    ASSERT_TRUE(res) << "call " << i << " was not answered";
    EXPECT_EQ(res->status, 200);
    std::this_thread::sleep_for(500ms);
  }
  stop = true;
  slowloris.join();
  for (int fd : idle) ::close(fd);
  for (int fd : slow) ::close(fd);
}

TEST(Lobby, FindsTheEndOfAHeadAndItsBodyLength) {
  using gate::Lobby;
  struct Case {
    std::string bytes;
    size_t head, body;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 27, 0},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nGET /next", 27, 0},
      {"GET / HTTP/1.1\nHost: a\n\n", 24, 0},
      {"GET / HTTP/1.1\r\nHost: a\r\n", 0, 0},
      {"POST /x HTTP/1.1\r\ncontent-LENGTH:  12\r\n\r\n{}", 41, 12},
      {"POST /x HTTP/1.1\r\nX-Content-Length: 12\r\n\r\n", 42, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lobby::head_length(c.bytes), c.head) << c.bytes;
    // Searched in pieces, as bytes arrive: the blank line may straddle them.
    for (size_t from = 0; c.head && from < c.head; ++from)
      EXPECT_EQ(Lobby::head_length(c.bytes, from), c.head) << c.bytes << " from " << from;
    EXPECT_EQ(Lobby::content_length(c.bytes.substr(0, c.head)), c.body) << c.bytes;
  }
  EXPECT_EQ(Lobby::header("POST / HTTP/1.1\r\nEXPECT:\t100-continue \r\n\r\n", "expect"), "100-continue");
  EXPECT_EQ(Lobby::header("POST / HTTP/1.1\r\nExpectation: x\r\n\r\n", "expect"), std::nullopt);
}

}  // namespace
}  // namespace plumeo
