/*
 * Puts an HTTP server's sockets through a waiting room before a thread serves them. The accepting
 * thread gives a new socket to the lobby; once its request has arrived, the request's head picks a
 * lane and a thread of that lane runs serve(). There a GateStream feeds the library the bytes the
 * lobby had read, then the socket's own. A connection that stays open goes back to the lobby, so
 * different threads may serve its successive requests.
 */
#include "gate/gate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace plumeo::gate {
namespace {

using Clock = std::chrono::steady_clock;

// The library hands each accepted socket to its task queue; ours only
// passes it to the lobby, at once, on the accepting thread.
class AtOnce : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  // Nothing to wait for: enqueue() has run its job by the time it returns, so no job is left over.
  void shutdown() override {}
};

// A family other than IPv4 or IPv6 leaves the zeroed buffer as it is, and the result is empty.
std::string address_of(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  if (a.ss_family == AF_INET6) inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  return text;
}

int port_of(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

// One request's reading and writing on a connection: bytes the lobby read
// come first; a read waits until the request's deadline unless the request
// is trusted, then for `read_timeout` at most; a write waits `write_timeout`.
class GateStream : public httplib::Stream {
 public:
  GateStream(Connection& c, std::chrono::microseconds read_timeout, std::chrono::microseconds write_timeout)
      : c_(c), read_timeout_(read_timeout), write_timeout_(write_timeout) {}
  // What the request did not read stays for the next one.
  ~GateStream() override { c_.buffer.erase(0, pos_); }

  void trust() { trusted_ = true; }
  // The answer said "Connection: close": the client will not send again.
  bool answer_closes() const { return answer_closes_; }

  bool is_readable() const override { return pos_ < c_.buffer.size() || wait(POLLIN, read_until()); }
  bool is_writable() const override { return wait(POLLOUT, Clock::now() + write_timeout_); }

  // Returns -1 when the wait runs out and 0 when the peer has closed. With 100 bytes buffered, two
  // reads of 60 give 60 and then 40; the third goes to the socket. That receive may take more than
  // `size`, and the surplus stays in the buffer for later reads.
  ssize_t read(char* ptr, size_t size) override {
    if (pos_ == c_.buffer.size()) {
      c_.buffer.clear();
      pos_ = 0;
      if (!wait(POLLIN, read_until())) return -1;
      char chunk[16384];
      const ssize_t n = ::recv(c_.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) return n;
      c_.buffer.assign(chunk, static_cast<size_t>(n));
    }
    const size_t n = std::min(size, c_.buffer.size() - pos_);
    std::copy_n(c_.buffer.data() + pos_, n, ptr);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!answering_) {
      // The library writes the status line and every header in one piece.
      answering_ = true;
      const std::string_view head(ptr, size);
      answer_closes_ = head.substr(0, head.find("\r\n\r\n")).find("\r\nConnection: close\r\n") != std::string_view::npos;
    }
    for (;;) {
      if (!wait(POLLOUT, Clock::now() + write_timeout_)) return -1;
      // The count may be less than `size`. A full socket buffer or a signal goes round again with
      // a fresh timeout.
      const ssize_t n = ::send(c_.fd, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { name(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { name(::getsockname, ip, port); }
  socket_t socket() const override { return c_.fd; }

 private:
  // Before trust() this is a fixed moment, set when the connection entered the lobby, so bytes
  // that trickle in don't extend it. After trust() it is counted anew from each wait.
  Clock::time_point read_until() const { return trusted_ ? Clock::now() + read_timeout_ : c_.deadline; }

  bool wait(short events, Clock::time_point until) const {
    for (;;) {
      // Rounded up: with 0.4 ms left, rounding down would give 0 and end the wait early. One poll
      // lasts 60 s at most, so a wait of 90 s takes a second round of 30 s.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd p{c_.fd, events, 0};
      const int n = ::poll(&p, 1, static_cast<int>(std::clamp<long>(left, 0, 60000)));
      // A hang-up or an error counts as ready, so that the recv or send that follows reports it.
      if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
      if (n == 0 && left <= 0) return false;
      if (n < 0 && errno != EINTR) return false;
    }
  }

  template <class Get>
  void name(Get get, std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (get(c_.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
    ip = address_of(a);
    port = port_of(a);
  }

  Connection& c_;
  const std::chrono::microseconds read_timeout_, write_timeout_;
  size_t pos_ = 0;
  bool trusted_ = false;
  bool answering_ = false;
  bool answer_closes_ = false;
};

// The stream of the request this thread is serving, null between requests. It lets the static
// trust_request() find its request; called outside one, that does nothing.
thread_local GateStream* serving = nullptr;

}  // namespace

GatedServer::GatedServer(GateOptions options) : options_(std::move(options)) {
  new_task_queue = [] { return new AtOnce; };
  for (const Lane& lane : options_.lanes)
    lanes_.push_back(std::make_unique<ConnectionPool>(lane.threads, options_.thread_idle_retire));
  lobby_ = std::make_unique<Lobby>(options_.lobby, [this](Connection&& c) {
    const std::string_view head = std::string_view(c.buffer).substr(0, Lobby::head_length(c.buffer));
    // An index past the end falls to the last lane: with three lanes, 7 becomes 2.
    const size_t lane = std::min(options_.lane_of(head), lanes_.size() - 1);
    lanes_[lane]->enqueue([this, c = std::move(c)]() mutable { serve(std::move(c)); });
  });
}

GatedServer::~GatedServer() { close_gate(); }

void GatedServer::close_gate() {
  if (!lobby_) return;
  // Kept-alive connections coming back are closed from here on; the
  // requests being served end; then nothing refers to the lobby.
  lobby_->stop();
  for (const auto& lane : lanes_) lane->shutdown();
  lobby_.reset();
}

void GatedServer::trust_request() {
  if (serving) serving->trust();
}

// The socket is not closed here, whatever the name says: the lobby owns it from admit() on, and
// the accepting thread goes straight back to accepting.
bool GatedServer::process_and_close_socket(socket_t sock) {
  Connection c;
  c.fd = sock;
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) == 0) c.peer = address_of(a);
  lobby_->admit(std::move(c));
  return true;
}

void GatedServer::serve(Connection&& c) {
  bool closed = false, ok = false, answer_closes = false;
  const bool last = ++c.served >= keep_alive_max_count_;
  {
    // The inner block ends the stream before the connection moves on: its destructor cuts the
    // bytes this request used from the buffer, and it refers to `c`.
    GateStream strm(c, std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_),
                    std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
    serving = &strm;
    ok = process_request(strm, last, closed, nullptr);
    serving = nullptr;
    answer_closes = strm.answer_closes();
  }
  if (!ok || closed || last || answer_closes || !is_running()) {
    ::shutdown(c.fd, SHUT_RDWR);
    ::close(c.fd);
    return;
  }
  // Bytes of a next request that are already buffered travel along. admit() sets a new deadline,
  // or closes the socket if the lobby has stopped meanwhile.
  lobby_->admit(std::move(c));
}

}  // namespace plumeo::gate
