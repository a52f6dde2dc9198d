/*
 * Holds connections on one polling thread until a request is whole, then hands them on. admit()
 * may be called from other threads: it appends an entry, marks older ones as evicted when a cap is
 * reached, and wakes the thread through a pipe. The thread's loop settles the entries under the
 * mutex, closes and hands on without it, polls, and reads what came. Entries are removed in the
 * settling step alone, which is what lets the loop match poll results to entries by index.
 */
#include "gate/lobby.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "util/log.h"

namespace plumeo::gate {
namespace {

using Clock = std::chrono::steady_clock;

// Said to a client whose head did not arrive in time, before the close.
constexpr std::string_view kTimedOut =
    "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

void close_fd(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace

Lobby::Lobby(LobbyLimits limits, std::function<void(Connection&&)> ready)
    : limits_(limits), ready_(std::move(ready)) {
  // Without the pipe the thread could not be woken, so it isn't started; with stopping_ set,
  // admit() closes whatever it is given.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    logger("app")->error("the connection lobby cannot start: {}", std::strerror(errno));
    stopping_ = true;
    return;
  }
  thread_ = std::thread([this] { run(); });
}

Lobby::~Lobby() {
  // After the join no other thread of the lobby touches waiting_, so it is walked without the
  // lock.
  stop();
  for (Waiting& w : waiting_) close_fd(w.conn.fd);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

void Lobby::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake();
  // A call from within `ready_` runs on the lobby's own thread, which cannot join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Lobby::wake() {
  // The pipe doesn't block. If it is full the write fails, but the bytes in it wake the poll just
  // as well.
  if (wake_[1] >= 0) [[maybe_unused]] ssize_t n = ::write(wake_[1], "w", 1);
}

// Finds the blank line as "\n\n" or "\n\r\n" and counts it in. "GET / HTTP/1.1\r\n\r\n" gives 18:
// the first newline is at 15, and 15 + 3 is returned. Had 17 bytes been searched before, the
// search restarts at 14 and still meets that newline.
size_t Lobby::head_length(const std::string& buffer, size_t scanned_from) {
  // The blank line may have begun in bytes already searched.
  const size_t from = scanned_from > 3 ? scanned_from - 3 : 0;
  for (size_t i = buffer.find('\n', from); i != std::string::npos; i = buffer.find('\n', i + 1)) {
    if (i + 1 < buffer.size() && buffer[i + 1] == '\n') return i + 2;
    if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') return i + 3;
  }
  return 0;
}

// Starts after the first newline, so the request line is never taken for a header. The name must
// be followed directly by the colon. The view returned points into `head` and lives no longer than
// its text.
std::optional<std::string_view> Lobby::header(std::string_view head, std::string_view name) {
  for (size_t i = head.find('\n'); i != std::string_view::npos; i = head.find('\n', i + 1)) {
    const std::string_view line = head.substr(i + 1, head.find('\n', i + 1) - i - 1);
    if (line.size() <= name.size() || line[name.size()] != ':') continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(line[k])) == std::tolower(static_cast<unsigned char>(name[k]));
    if (!same) continue;
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
    return value;
  }
  return std::nullopt;
}

size_t Lobby::content_length(std::string_view head) {
  const std::optional<std::string_view> value = header(head, "content-length");
  if (!value) return 0;
  size_t n = 0;
  for (const char c : *value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    // Also keeps the next step from overflowing: ten times 2^40 is far below the limit of 64 bits.
    if (n > (size_t{1} << 40)) return n;  // absurd: the server refuses it anyway
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

bool Lobby::whole(Waiting& w) const {
  const size_t head = head_length(w.conn.buffer, w.scanned);
  if (head == 0) return false;
  if (limits_.body_bytes == 0) return true;
  const std::string_view text = std::string_view(w.conn.buffer).substr(0, head);
  // A client that asks whether to send its body waits for our answer.
  const std::optional<std::string_view> expect = header(text, "expect");
  if (expect && expect->size() == 12 && std::equal(expect->begin(), expect->end(), "100-continue",
                                                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
    return true;
  const size_t body = content_length(text);
  // A body over the limit isn't waited for: the connection goes on now and the rest is read while
  // serving. Otherwise a head of 200 bytes with a body of 50 is whole at 250 bytes.
  return body > limits_.body_bytes || w.conn.buffer.size() >= head + body;
}

void Lobby::admit(Connection&& c) {
  ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) | O_NONBLOCK);
  {
    std::lock_guard lock(mu_);
    if (!stopping_) {
      // Room is made before the newcomer is counted: with a cap of 128, the 129th connection of a
      // peer marks that peer's oldest and the count stays at 128.
      if (per_peer_[c.peer] >= limits_.per_peer) evict_oldest(&c.peer);
      if (count_ >= limits_.waiting) evict_oldest(nullptr);
      ++per_peer_[c.peer];
      ++count_;
      const auto deadline = Clock::now() + limits_.head_deadline;
      // The serving stream uses the same moment: with 2 s allowed and the head whole after 1.9 s,
      // 0.1 s is left for reading the rest, unless the request is trusted by then.
      c.deadline = deadline;
      waiting_.push_back(Waiting{std::move(c), deadline});
      // Moving a Connection copies its descriptor, so it is cleared here; otherwise the check
      // below would close the socket just admitted.
      c.fd = -1;
    }
  }
  if (c.fd >= 0) close_fd(c.fd);
  wake();
}

// Marks and doesn't erase, since the thread may be polling and counts on the indexes. The first
// match is the oldest because entries are appended in order of arrival.
void Lobby::evict_oldest(const std::string* peer) {
  const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                               [&](const Waiting& w) { return !w.evicted && (!peer || w.conn.peer == *peer); });
  if (it == waiting_.end()) return;
  it->evicted = true;
  forget(*it);
}

// Must run once per entry, or the unsigned counts would wrap; `evicted` records that it has been
// done.
void Lobby::forget(const Waiting& w) {
  if (--per_peer_[w.conn.peer] == 0) per_peer_.erase(w.conn.peer);
  --count_;
}

Lobby::Step Lobby::read_some(Waiting& w) {
  char buf[16384];
  for (;;) {
    const ssize_t n = ::recv(w.conn.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return Step::close;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Step::wait : Step::close;
    w.conn.buffer.append(buf, static_cast<size_t>(n));
    if (whole(w)) return Step::ready;
    // `scanned` stays put from here on: moved past the head's end, it would make later searches
    // miss it.
    if (head_length(w.conn.buffer, w.scanned) > 0) continue;  // the body is still coming
    w.scanned = w.conn.buffer.size();
    if (w.conn.buffer.size() > limits_.head_bytes) return Step::close;
  }
}

void Lobby::run() {
  std::vector<pollfd> fds;
  for (;;) {
    std::vector<Connection> ready;
    std::vector<int> closing;
    size_t polled = 0;
    int timeout_ms = -1;
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      const auto now = Clock::now();
      // Settle what changed since the last poll: heads already whole (a
      // kept-alive connection's next request), evictions, deadlines.
      for (size_t i = 0; i < waiting_.size();) {
        Waiting& w = waiting_[i];
        const bool late = now >= w.deadline;
        // Being whole wins over being late: a request complete at its deadline is still handed on.
        const bool done = !w.evicted && whole(w);
        if (!w.evicted && !done && !late) {
          ++i;
          continue;
        }
        if (!w.evicted) forget(w);
        if (done) {
          ready.push_back(std::move(w.conn));
        } else {
          if (late && !w.evicted) [[maybe_unused]] ssize_t n = ::send(w.conn.fd, kTimedOut.data(), kTimedOut.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
          closing.push_back(w.conn.fd);
        }
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
      }
      // The wake pipe takes slot 0, so waiting_[i] is polled in slot i + 1.
      fds.assign(1, pollfd{wake_[0], POLLIN, 0});
      auto soonest = Clock::time_point::max();
      for (const Waiting& w : waiting_) {
        fds.push_back(pollfd{w.conn.fd, POLLIN, 0});
        soonest = std::min(soonest, w.deadline);
      }
      polled = waiting_.size();
      if (polled > 0) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count();
        timeout_ms = static_cast<int>(std::clamp<long>(wait, 0, 60000));
      }
    }
    for (int fd : closing) close_fd(fd);
    // Called without mu_, so that admit() on other threads isn't held up by the handing on.
    for (Connection& c : ready) ready_(std::move(c));
    if (!ready.empty()) continue;  // a whole head went on: settle again before sleeping

    ::poll(fds.data(), fds.size(), timeout_ms);
    if (fds[0].revents & POLLIN) {
      char drain[256];
      // Emptied completely, or leftover bytes would end the next poll at once.
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    std::lock_guard lock(mu_);
    // Entries [0, polled) are the ones polled: admit() only appends.
    for (size_t i = 0; i < polled; ++i) {
      Waiting& w = waiting_[i];
      if (w.evicted || !(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const Step step = read_some(w);
      if (step == Step::close) {
        forget(w);
        w.evicted = true;  // closed on the next settling, like an eviction
      }
      // Step::ready: found whole on the next settling.
    }
  }
}

}  // namespace plumeo::gate
