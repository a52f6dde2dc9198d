// Browser mode's event streams from outside, over raw sockets as an
// EventSource uses them: every stream gets every "doc-refresh", and a
// stream that reconnects with the last id it saw gets what it missed, even
// when the cap on streams closed it.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "serve_harness.h"
#include "shell/serve/event_stream.h"

namespace plumeo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Serve;

// One `GET /events` connection, read as far as asked.
class RawStream {
 public:
  RawStream(const Serve& s, const std::string& last_id = "") : fd_(testing::connect_loopback(s.port())) {
    EXPECT_GE(fd_, 0);
    const std::string request = std::string("GET /events?token=") + testing::kToken + " HTTP/1.1\r\nHost: " + s.host() +
                                "\r\n" + (last_id.empty() ? "" : "Last-Event-ID: " + last_id + "\r\n") + "\r\n";
    ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
  }
  ~RawStream() { ::close(fd_); }

  // Reads until `done` holds for the text, the server closes, or `limit` passes.
  template <class Done>
  bool read_until(Done done, std::chrono::milliseconds limit = 5s) {
    const auto until = Clock::now() + limit;
    while (!done(text_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buf[65536];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        return done(text_);
      }
      text_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  bool greeted() {
    return read_until([](const std::string& t) { return t.find(": connected") != std::string::npos; });
  }
  // The ids of the "doc-refresh" records read so far, in order.
  std::vector<std::string> refreshes() const {
    static const std::regex kRecord("id: (\\S+)\nevent: doc-refresh\n");
    std::vector<std::string> ids;
    for (std::sregex_iterator it(text_.begin(), text_.end(), kRecord), end; it != end; ++it) ids.push_back((*it)[1]);
    return ids;
  }
  bool wait_refreshes(size_t n, std::chrono::milliseconds limit = 5s) {
    return read_until([&](const std::string&) { return refreshes().size() >= n; }, limit);
  }
  bool wait_closed(std::chrono::milliseconds limit = 5s) {
    read_until([&](const std::string&) { return closed_; }, limit);
    return closed_;
  }

 private:
  int fd_;
  std::string text_;
  bool closed_ = false;
};

// Captures through the local API, each of which sends a "doc-refresh".
class Captures {
 public:
  explicit Captures(const Serve& s) : s_(s) {
    const nlohmann::json opened = s.call("doc_new", nlohmann::json{{"path", s.dir().file("essay.md")}}.dump());
    EXPECT_TRUE(opened.contains("ok")) << opened;
    const nlohmann::json api = nlohmann::json::parse(testing::slurp(s.dir().file("config/plumeo/api.json")));
    port_ = api["port"];
    token_ = api["token"];
  }
  void capture(const std::string& text) {
    httplib::Client c("127.0.0.1", port_);
    auto res = c.Post("/inject", {{"Authorization", "Bearer " + token_}},
                      nlohmann::json{{"text", text}, {"target", "inbox"}}.dump(), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

 private:
  const Serve& s_;
  int port_ = 0;
  std::string token_;
};

TEST(ServeEvents, EveryStreamGetsEveryRefresh) {
  for (const size_t count : {size_t{10}, size_t{200}}) {
    Serve s;
    Captures captures(s);
    std::vector<std::unique_ptr<RawStream>> streams;
    for (size_t i = 0; i < count; ++i) {
      streams.push_back(std::make_unique<RawStream>(s));
      ASSERT_TRUE(streams.back()->greeted()) << count << " streams: stream " << i;
    }
    for (int k = 0; k < 3; ++k) captures.capture("idea " + std::to_string(k));
    for (size_t i = 0; i < count; ++i)
      EXPECT_TRUE(streams[i]->wait_refreshes(3)) << count << " streams: stream " << i << " got "
                                                 << streams[i]->refreshes().size();
  }
}

TEST(ServeEvents, AReconnectingStreamGetsWhatItMissed) {
  Serve s;
  Captures captures(s);
  std::string seen;
  {
    RawStream first(s);
    ASSERT_TRUE(first.greeted());
    captures.capture("one");
    ASSERT_TRUE(first.wait_refreshes(1));
    seen = first.refreshes().back();
  }
  captures.capture("two");
  captures.capture("three");
  RawStream again(s, seen);
  ASSERT_TRUE(again.wait_refreshes(2));
  EXPECT_FALSE(again.wait_refreshes(3, 300ms)) << "a record was sent twice";
  const std::vector<std::string> missed = again.refreshes();
  const auto seq = [](const std::string& id) { return std::stoull(id.substr(id.find('-') + 1)); };
  EXPECT_EQ(seq(missed[0]), seq(seen) + 1) << "the first one it missed, first";
  EXPECT_LT(seq(missed[0]), seq(missed[1]));

  // An id from another run: the latest state, once.
  RawStream stranger(s, "0123456789ab-7");
  ASSERT_TRUE(stranger.wait_refreshes(1));
  EXPECT_EQ(stranger.refreshes().back(), missed.back());
  EXPECT_FALSE(stranger.wait_refreshes(2, 300ms));
  // No id: a fresh page reads the state itself.
  RawStream fresh(s);
  ASSERT_TRUE(fresh.greeted());
  EXPECT_FALSE(fresh.wait_refreshes(1, 300ms));
}

TEST(ServeEvents, AStreamClosedByTheCapResumesWhereItWas) {
  Serve s;
  Captures captures(s);
  std::vector<std::unique_ptr<RawStream>> streams;
  for (size_t i = 0; i < serve::kMaxStreams; ++i) {
    streams.push_back(std::make_unique<RawStream>(s));
    ASSERT_TRUE(streams.back()->greeted()) << i;
  }
  captures.capture("before");
  ASSERT_TRUE(streams.front()->wait_refreshes(1));
  const std::string seen = streams.front()->refreshes().back();
  RawStream one_more(s);
  ASSERT_TRUE(one_more.greeted());
  EXPECT_TRUE(streams.front()->wait_closed()) << "the oldest stream stays open beyond the cap";
  captures.capture("while it was away");
  RawStream back(s, seen);  // as its EventSource reconnects, a second later
  ASSERT_TRUE(back.wait_refreshes(1));
  EXPECT_NE(back.refreshes().front(), seen);
}

// The ring in the process: bounded, and beyond its reach the latest state.
TEST(EventRing, BeyondItsReachAStreamGetsTheLatestRefresh) {
  serve::EventStream events(/*max_streams=*/4, /*replay_records=*/3);
  std::shared_ptr<serve::Subscriber> watcher = events.subscribe();
  const auto emitted = [&] {
    std::vector<std::string> ids;
    for (const serve::Record& r : watcher->wait(0ms).value_or(std::vector<serve::Record>{}))
      ids.push_back(r->substr(4, r->find('\n') - 4));
    return ids;
  };
  const auto names = [](const std::shared_ptr<serve::Subscriber>& s) {
    std::string out;
    for (const serve::Record& r : s->wait(0ms).value_or(std::vector<serve::Record>{}))
      out += r->substr(r->find("event: ") + 7, r->find("\ndata") - r->find("event: ") - 7) + " ";
    return out;
  };
  events.emit("menu-cmd", "new");
  events.emit("doc-refresh", nlohmann::ordered_json{{"rev", 1}});
  const std::vector<std::string> first = emitted();
  ASSERT_EQ(first.size(), 2u);
  for (int i = 0; i < 3; ++i) events.emit("discussion-event", nlohmann::ordered_json{{"i", i}});
  const std::vector<std::string> later = emitted();
  // Within reach: exactly what came after.
  EXPECT_EQ(names(events.subscribe(later[0])), "discussion-event discussion-event ");
  EXPECT_EQ(names(events.subscribe(later[2])), "");
  // The refresh has left the ring: it comes first, then what the ring still holds.
  EXPECT_EQ(names(events.subscribe(first[0])), "doc-refresh discussion-event discussion-event discussion-event ");
  EXPECT_EQ(names(events.subscribe(first[1])), "discussion-event discussion-event discussion-event ");
  EXPECT_EQ(names(events.subscribe("another-run-1")), "doc-refresh ");
  EXPECT_EQ(names(events.subscribe(std::nullopt)), "");
  // A stream greeted with the last id resumes from there though it saw no record.
  const std::shared_ptr<serve::Subscriber> quiet = events.subscribe();
  EXPECT_EQ(quiet->resume_id(), later[2]);
  EXPECT_EQ(events.subscribe(first[0])->resume_id(), later[2]) << "beyond reach: from now on";
  EXPECT_EQ(events.subscribe(later[0])->resume_id(), later[0]);
  events.emit("menu-cmd", "open");
  EXPECT_EQ(names(events.subscribe(quiet->resume_id())), "menu-cmd ");
}

}  // namespace
}  // namespace plumeo
