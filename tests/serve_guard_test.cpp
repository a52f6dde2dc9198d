// Browser mode under hostile or careless clients: bodies that are not JSON or
// nest without end, foreign origins and doubled hosts, floods of streams and
// idle sockets, compressed answers, ranges of large files, the token and the
// port across runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "serve_harness.h"
#include "shell/serve/event_stream.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Launch;
using testing::Serve;
using testing::Stream;

// A raw connection to the server, for what a well-behaved client never does.
class Socket {
 public:
  explicit Socket(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Socket() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(std::string_view bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
  // True when the server closes the connection within `limit` (bytes it
  // sends first are read and dropped).
  bool closed_within(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      if (::recv(fd_, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
  }
  bool readable_within(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
  }
  int local_port() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }

 private:
  int fd_;
  bool connected_ = false;
};

std::string encoded(const std::string& path) {
  std::string out;
  for (unsigned char c : fs::canonical(path).string()) {
    char hex[4];
    snprintf(hex, sizeof hex, "%%%02X", c);
    out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : hex;
  }
  return out;
}

std::string big_depth(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(ServeGuard, BodiesThatAreNotJsonOrNestTooDeepAnswer400InTheEnvelope) {
  Serve s;
  const std::string doc = s.dir().file("essay.md");
  const std::string deep_events = R"({"path":")" + doc + R"(","events":)" + big_depth(40000) + "}";
  const std::string nested_event = R"({"path":")" + doc + R"(","events":[{"ev":"input","x":)" + big_depth(20) + "}]}";
  struct Case {
    const char* what;
    std::string command, body;
    int status;
    nlohmann::json answer;
  };
  const Case cases[] = {
      {"not JSON", "shell_list_dir", "{bad json", 400, {{"err", "the body is not JSON"}}},
      {"40,000 arrays deep", "journal_append", deep_events, 400, {{"err", "the body nests deeper than 64 levels"}}},
      {"brackets inside strings do not count", "shell_app_version", R"({"x":")" + big_depth(100) + R"("})", 200,
       {{"ok", PLUMEO_VERSION}}},
      {"an event deeper than the ledger's", "journal_append", nested_event, 200,
       {{"err", "journal event 0 is not a flat event object"}}},
  };
  for (const Case& c : cases) {
    auto res = s.client().Post(("/ipc/" + c.command).c_str(), {{"Authorization", s.bearer()}}, c.body,
                               "application/json");
    ASSERT_TRUE(res) << c.what << ": the server is gone";
    EXPECT_EQ(res->status, c.status) << c.what;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << c.what;
    EXPECT_EQ(nlohmann::json::parse(res->body, nullptr, false), c.answer) << c.what;
  }
  EXPECT_FALSE(fs::exists(s.dir().file("essay.vx")));
}

TEST(ServeGuard, ForeignOriginsAndDoubledHostsAreRefused) {
  Serve s;
  const std::string port = std::to_string(s.port());
  const std::string own = "http://127.0.0.1:" + port;
  struct Case {
    const char* what;
    std::string method, path;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"own origin", "POST", "/ipc/shell_app_version", {{"Origin", own}}, 200},
      {"no origin", "POST", "/ipc/shell_app_version", {}, 200},
      {"host in capitals", "POST", "/ipc/shell_app_version", {{"Host", "LocalHost:" + port}}, 200},
      {"own origin in capitals", "POST", "/ipc/shell_app_version", {{"Origin", "HTTP://127.0.0.1:" + port}}, 200},
      {"foreign origin", "POST", "/ipc/shell_app_version", {{"Origin", "http://evil.example"}}, 403},
      {"other port", "POST", "/ipc/shell_app_version", {{"Origin", "http://127.0.0.1:1"}}, 403},
      {"the other loopback name", "POST", "/ipc/shell_app_version", {{"Origin", "http://localhost:" + port}}, 403},
      {"opaque origin", "POST", "/ipc/shell_app_version", {{"Origin", "null"}}, 403},
      {"events from a foreign origin", "GET", std::string("/events?token=") + testing::kToken,
       {{"Origin", "http://evil.example"}}, 403},
      {"page from a foreign origin", "GET", "/", {{"Origin", "http://evil.example"}}, 200},
      {"two hosts", "POST", "/ipc/shell_app_version", {{"Host", "127.0.0.1:" + port}, {"Host", "evil.example"}}, 400},
  };
  for (const Case& c : cases) {
    httplib::Headers headers = c.headers;
    if (!headers.count("Host")) headers.emplace("Host", s.host());
    headers.emplace("Authorization", s.bearer());
    httplib::Client client = s.client();
    auto res = c.method == "POST" ? client.Post(c.path.c_str(), headers, "{}", "application/json")
                                  : client.Get(c.path.c_str(), headers);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
  }
}

// Compression only costs on loopback (Brotli at its slowest held a 1.6 MB
// answer for seconds): commands, the page, assets and events go out as they are.
TEST(ServeGuard, AnswersAreNeverCompressed) {
  Serve s;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "compressible text, over and over. ";
  fs::create_directories(s.dir().file("essay"));
  std::ofstream(s.dir().file("essay/essay.md")) << "# essay\n";
  std::ofstream(s.dir().file("essay/notes.txt")) << text;
  ASSERT_TRUE(s.call("doc_open", nlohmann::json{{"path", s.dir().file("essay/essay.md")}}.dump()).contains("ok"));
  const std::string asset = "/asset/" + encoded(s.dir().file("essay/notes.txt"));
  const std::string list_args = nlohmann::json{{"path", s.dir().path()}}.dump();
  const std::string listing =
      s.client().Post("/ipc/shell_list_dir", {{"Authorization", s.bearer()}}, list_args, "application/json")->body;

  const httplib::Headers headers = {{"Accept-Encoding", "gzip, deflate, br"}, {"Authorization", s.bearer()}};
  httplib::Client client = s.client();
  client.set_decompress(false);
  const auto ipc = client.Post("/ipc/shell_list_dir", headers, list_args, "application/json");
  const auto page = client.Get("/assets/app.js", headers);
  const auto file = client.Get(asset.c_str(), headers);
  struct Case {
    const char* what;
    const httplib::Result& res;
    std::string body;
  };
  const Case cases[] = {{"command", ipc, listing}, {"page", page, "console.log(1)"}, {"asset", file, text}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.res) << c.what;
    EXPECT_EQ(c.res->status, 200) << c.what;
    EXPECT_FALSE(c.res->has_header("Content-Encoding")) << c.what << ": " << c.res->get_header_value("Content-Encoding");
    EXPECT_EQ(c.res->body, c.body) << c.what;
  }

  std::string encoding = "unset", first;
  client.Get(
      (std::string("/events?token=") + testing::kToken).c_str(), headers,
      [&](const httplib::Response& r) {
        encoding = r.get_header_value("Content-Encoding");
        return true;
      },
      [&](const char* data, size_t n) {
        first.assign(data, n);
        return false;  // one chunk is enough
      });
  EXPECT_EQ(encoding, "");
  EXPECT_EQ(first.rfind(": connected\n", 0), 0u) << first;
}

// Files are read as they are sent, in the part asked for: a file over the
// limit of a whole read (a long video) still answers its ranges.
TEST(ServeGuard, AssetsAnswerRangesOfFilesOfAnySize) {
  Serve s;
  fs::create_directories(s.dir().file("essay"));
  std::ofstream(s.dir().file("essay/essay.md")) << "# essay\n";
  std::ofstream(s.dir().file("essay/clip.bin")) << "0123456789";
  const uint64_t huge = uint64_t{600} << 20;
  {
    std::ofstream(s.dir().file("essay/long.bin")) << "";
    fs::resize_file(s.dir().file("essay/long.bin"), huge);  // sparse: costs no disk
    std::fstream f(s.dir().file("essay/long.bin"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(huge - 4));
    f << "tail";
  }
  ASSERT_TRUE(s.call("doc_open", nlohmann::json{{"path", s.dir().file("essay/essay.md")}}.dump()).contains("ok"));
  const auto url = [&](const char* name) {
    return "/asset/" + encoded(s.dir().file(std::string("essay/") + name));
  };
  const std::string long_size = std::to_string(huge);
  struct Case {
    const char* file;
    std::string range;
    int status;
    std::string content_range, body;
  };
  const Case cases[] = {
      {"clip.bin", "", 200, "", "0123456789"},
      {"clip.bin", "bytes=2-4", 206, "bytes 2-4/10", "234"},
      {"clip.bin", "bytes=7-", 206, "bytes 7-9/10", "789"},
      {"clip.bin", "bytes=-3", 206, "bytes 7-9/10", "789"},
      {"clip.bin", "bytes=8-100", 206, "bytes 8-9/10", "89"},
      {"clip.bin", "bytes=10-", 416, "bytes */10", ""},
      {"long.bin", "bytes=-4", 206, "bytes " + std::to_string(huge - 4) + "-" + std::to_string(huge - 1) + "/" + long_size, "tail"},
      {"long.bin", "bytes=0-2", 206, "bytes 0-2/" + long_size, std::string(3, '\0')},
  };
  for (const Case& c : cases) {
    httplib::Headers headers = {{"Authorization", s.bearer()}};
    if (!c.range.empty()) headers.emplace("Range", c.range);
    auto res = s.client().Get(url(c.file).c_str(), headers);
    const std::string what = std::string(c.file) + " " + c.range;
    ASSERT_TRUE(res) << what;
    EXPECT_EQ(res->status, c.status) << what;
    EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range) << what;
    if (c.status != 416) {
      EXPECT_EQ(res->body, c.body) << what;
    }
  }
}

// The page's commands must get through however many streams and idle
// sockets are open: streams beyond the cap close the oldest, and idle or
// half-sent requests are dropped after a short wait.
TEST(ServeGuard, StreamsAndIdleSocketsLeaveRoomForCommands) {
  Serve s;
  // Streams up to the cap, each greeted before the next is opened.
  std::vector<std::unique_ptr<Socket>> held;
  for (size_t i = 0; i < serve::kMaxStreams; ++i) {
    held.push_back(std::make_unique<Socket>(s.port()));
    held.back()->send(std::string("GET /events?token=") + testing::kToken + " HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n");
    ASSERT_TRUE(held.back()->readable_within(5s)) << "stream " << i << " was not greeted";
  }
  std::vector<std::unique_ptr<Stream>> streams;
  for (int i = 0; i < 4; ++i) streams.push_back(std::make_unique<Stream>(s));
  EXPECT_TRUE(held.front()->closed_within(5s)) << "the oldest stream stays open";
  EXPECT_FALSE(streams.back()->wait_ended(200ms)) << "the newest stream was closed";

  std::vector<std::unique_ptr<Socket>> idle;
  for (int i = 0; i < 64; ++i) idle.push_back(std::make_unique<Socket>(s.port()));
  Socket slow(s.port());
  slow.send("GET / HTTP/1.1\r\nHost: " + s.host() + "\r\n");  // and never the end of the headers
  httplib::Client client = s.client();
  client.set_read_timeout(5, 0);
  auto res = client.Post("/ipc/shell_app_version", {{"Authorization", s.bearer()}}, "{}", "application/json");
  ASSERT_TRUE(res) << "a command waited behind streams and idle sockets";
  EXPECT_EQ(res->status, 200);

  EXPECT_TRUE(idle.front()->closed_within(10s)) << "an idle socket is held";
  EXPECT_TRUE(slow.closed_within(10s)) << "a half-sent request is held";
  streams.back()->wait_for(": connected");
  EXPECT_FALSE(streams.back()->wait_ended(100ms)) << "an open stream was dropped as idle";
}

// Nagle's algorithm held small answers ~40 ms on a reused connection: the
// server's end of every connection has TCP_NODELAY on. Looked at through a
// copy of the server's own socket (pidfd_getfd), since only it can say.
TEST(ServeGuard, ConnectionsHaveNoDelayOn) {
  Serve s;
  Socket c(s.port());
  c.send("GET / HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n");
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, s.pid(), 0));
  if (pidfd < 0) GTEST_SKIP() << "pidfd_open: " << strerror(errno);
  bool seen = false;
  for (int attempt = 0; attempt < 50 && !seen; ++attempt) {
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(s.pid()) + "/fd")) {
      const int target = std::stoi(entry.path().filename().string());
      const int fd = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, target, 0));
      if (fd < 0) continue;
      sockaddr_in peer{};
      socklen_t n = sizeof peer;
      if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n) == 0 && peer.sin_family == AF_INET &&
          ntohs(peer.sin_port) == c.local_port()) {
        int on = 0;
        socklen_t len = sizeof on;
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
        EXPECT_EQ(on, 1);
        seen = true;
      }
      ::close(fd);
    }
    if (!seen) std::this_thread::sleep_for(20ms);
  }
  ::close(pidfd);
  EXPECT_TRUE(seen) << "the server's end of the connection was not found";
}

TEST(ServeLaunch, ShortTokenIsRefused) {
  Launch launch;
  launch.token = "only-twenty-characte";
  Serve s(launch);
  EXPECT_EQ(s.line(), "");
  EXPECT_EQ(s.wait_exit(5s), 2);
  EXPECT_NE(s.errors().find("PLUMEO_TOKEN must be at least 32 characters long"), std::string::npos);
}

// A bookmarked address keeps working: the port of the last run is taken
// again when free; otherwise any; --port still decides.
TEST(ServeLaunch, TakesTheRememberedPortWhenFree) {
  Launch remembered;  // no --port
  remembered.args = {};
  int first;
  {
    Serve s(remembered);
    first = s.port();
    ASSERT_GT(first, 0);
  }
  Serve again(remembered);
  EXPECT_EQ(again.port(), first);
  Serve beside(remembered);  // the port is taken now
  EXPECT_GT(beside.port(), 0);
  EXPECT_NE(beside.port(), first);
  EXPECT_EQ(beside.call("shell_app_version"), (nlohmann::json{{"ok", PLUMEO_VERSION}}));

  Socket probe(first);  // the remembered port answers the process that has it
  ASSERT_TRUE(probe.connected());
  int chosen;
  {
    // A port nobody listens on: bound to any, then let go.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    chosen = ntohs(a.sin_port);
    ::close(fd);
  }
  Launch fixed_port = remembered;
  fixed_port.args = {"--port", std::to_string(chosen)};
  Serve fixed(fixed_port);
  EXPECT_EQ(fixed.port(), chosen);
}

// A tab left open across a restart must still be let in: the token is kept
// in the configuration folder (0600) unless PLUMEO_TOKEN names one, and a
// kept file that is not private or not a whole token is replaced.
TEST(ServeLaunch, KeepsItsTokenAcrossRuns) {
  Launch kept;
  kept.token = "";  // PLUMEO_TOKEN unset
  const std::regex banner(R"(#token=([0-9a-f]{64})\n$)");
  const auto token_of = [&](const Serve& s) {
    std::smatch m;
    return std::regex_search(s.line(), m, banner) ? m[1].str() : std::string();
  };
  const std::string file = kept.dir->file("config/plumeo/serve-token");
  std::string first;
  {
    Serve s(kept);
    first = token_of(s);
    ASSERT_EQ(first.size(), 64u) << s.line();
  }
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    Serve again(kept);
    EXPECT_EQ(token_of(again), first);
    httplib::Client c = again.client();
    auto res = c.Post("/ipc/shell_app_version", {{"Authorization", "Bearer " + first}}, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  Launch outside = kept;
  outside.token = testing::kToken;
  {
    Serve fixed(outside);
    EXPECT_NE(fixed.line().find(std::string("#token=") + testing::kToken), std::string::npos) << fixed.line();
  }
  EXPECT_EQ(testing::slurp(file), first + "\n") << "a token from outside is not kept";

  ::chmod(file.c_str(), 0644);  // readable by others: no longer a secret
  std::string second;
  {
    Serve s(kept);
    second = token_of(s);
  }
  EXPECT_EQ(second.size(), 64u);
  EXPECT_NE(second, first);
  testing::put(file, "short\n");
  ::chmod(file.c_str(), 0600);
  Serve s(kept);
  EXPECT_EQ(token_of(s).size(), 64u);
  EXPECT_NE(token_of(s), "short");
}

// restart_app replaces the process in place; what it hands over brings the
// next run up on the same port even where --port 0 chose it.
TEST(ServeLaunch, TakesTheHandedOverPort) {
  int free_port;
  {
    Serve probe;
    free_port = probe.port();
  }
  Launch handed;
  handed.env = {{"PLUMEO_SERVE_HANDED_PORT", std::to_string(free_port)}};
  Serve s(handed);
  EXPECT_EQ(s.port(), free_port);
}

// The address with its token reaches the browser through a file only the
// user can read, never on the opener's command line (public in /proc).
TEST(ServeLaunch, OpenHandsTheBrowserAPrivateFile) {
  Launch launch;
  const testing::TempDir& dir = *launch.dir;
  const std::string log = dir.file("opened");
  launch.args.push_back("--open");
  launch.env = {{"PATH", std::string(PLUMEO_TEST_DATA) + "/../fakes:" + std::getenv("PATH")}, {"PLUMEO_FAKE_LOG", log}};
  Serve s(launch);
  for (int i = 0; i < 250 && !fs::exists(log); ++i) std::this_thread::sleep_for(20ms);
  const std::string opened = testing::slurp(log);
  const std::string args = opened.substr(0, opened.find('\n'));
  const std::string url = "http://127.0.0.1:" + std::to_string(s.port()) + "/#token=" + testing::kToken;
  EXPECT_EQ(args.find(testing::kToken), std::string::npos) << args;
  EXPECT_EQ(args.rfind(dir.file("run/plumeo/"), 0), 0u) << args;
  EXPECT_NE(opened.find("url=" + url + "\""), std::string::npos) << opened;
  struct stat st;
  ASSERT_EQ(::stat(args.c_str(), &st), 0) << args;
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Stream events(s);  // the quit handshake, answered at once
  kill(s.pid(), SIGTERM);
  ASSERT_TRUE(events.wait_for("event: app-exiting\n"));
  s.call("exit_ack");
  s.call("exit_now");
  ASSERT_TRUE(events.wait_for("event: app-exiting-final\n"));
  s.call("exit_now");
  EXPECT_EQ(s.wait_exit(5s), 0);
  EXPECT_FALSE(fs::exists(args)) << "the file outlives the process";
}

}  // namespace
}  // namespace plumeo
