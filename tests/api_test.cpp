// The local API over real HTTP on loopback: the route table, authentication,
// api.json and its token, the port, the cursor handshake, and garbage.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "api/config.h"
#include "api/ledger.h"
#include "api/routes.h"
#include "api/server.h"
#include "api/shared.h"
#include "app/core.h"
#include "shell/serve/event_stream.h"
#include "store/commands.h"
#include "testing.h"

namespace plumeo::api {
namespace {

using namespace std::chrono_literals;
using testing::put;
using testing::slurp;

// The window: records events and, when told, claims cursor injections.
class Window : public EventSink {
 public:
  // Records the event, then answers an injection from a new thread, so that emit returns without
  // waiting for the claim. The ticket and the answer are copied into the thread, which keeps a
  // later change of the answer field from reaching a claim already under way.
  void emit(const std::string& name, const nlohmann::ordered_json& payload) override {
    std::lock_guard guard(mu_);
    seen.push_back({name, payload});
    if (name == "vokko-inject" && answer && shared)
      claims.emplace_back([s = shared, t = payload["ticket"].get<std::string>(), ok = *answer] { s->claim(t, ok); });
  }
  // Destroying a std::thread that is still joinable ends the process, so leftover claims are
  // joined here too.
  ~Window() override { join(); }
  // The list is cleared after joining, so a second call finds nothing to do; TearDown and the
  // destructor both rely on that.
  void join() {
    std::lock_guard guard(mu_);
    for (std::thread& t : claims) t.join();
    claims.clear();
  }
  // Returns a copy taken under the lock, which a test can walk while further events are being
  // recorded.
  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard guard(mu_);
    return seen;
  }
  std::optional<bool> answer;  // nothing: the window does not answer
  // Stays null in the tests that build their own Window; such a window records events but makes no
  // claims.
  ApiShared* shared = nullptr;

 private:
  // Guards both lists below, since events may be emitted from a thread other than the test's.
  std::mutex mu_;
  std::vector<std::pair<std::string, Json>> seen;
  std::vector<std::thread> claims;
};

// XDG_CONFIG_HOME must be set before the tests run: std::string cannot be built from the null that
// getenv returns for a missing variable.
std::string config() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/plumeo"; }

// Runs a real server over a fresh document state and a recording window for each test. Requests go
// through send or post, and the effects are then read from the window's events, the document's
// file or the ledger.
class Api : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window and the shared state refer to each other. The shared state takes the window in
    // its constructor, so the way back is set here, before the server starts.
    window_.shared = &shared_;
    // Sends the store's events to the same recorder as the API's own, so one list holds both.
    docs_.hooks().emit = [this](const std::string& n, const Json& p) { window_.emit(n, p); };
    Result<std::unique_ptr<ApiServer>> s = ApiServer::start(shared_, 0);
    // A fatal failure in SetUp makes the test framework skip the test body, so no test reaches a
    // null server_.
    ASSERT_TRUE(s) << s.error();
    server_ = std::move(*s);
  }
  // Claim threads use shared_, which is destroyed before window_ is, so they must end before the
  // members start to go.
  void TearDown() override { window_.join(); }
  // Not part of SetUp, because the inbox test needs a first request made with no document open.
  void open_doc() {
    put(dir_.file("essay.md"), "intro\n");
    ASSERT_TRUE(store::doc_open(docs_, dir_.file("essay.md")));
  }
  httplib::Result send(const std::string& method, const std::string& target, const std::string& body,
                       std::optional<std::string> token) {
    httplib::Client c("127.0.0.1", server_->port());
    httplib::Headers h;
    // Without a token the header is left out entirely, which is a different case from sending a
    // wrong one.
    if (token) h.emplace("Authorization", "Bearer " + *token);
    // GET sends no body, and a method other than GET or PUT goes out as POST, so a table row with
    // a new method needs its own branch here.
    if (method == "GET") return c.Get(target, h);
    if (method == "PUT") return c.Put(target, h, body, "application/json");
    return c.Post(target, h, body, "application/json");
  }
  httplib::Result post(const std::string& target, const std::string& body) {
    return send("POST", target, body, server_->token());
  }

  // Declaration order matters from here on: shared_ is built from the window, the documents and
  // the ledger, and server_ comes last so that it is destroyed first, while what it serves from
  // still exists.
  testing::TempDir dir_;
  Window window_;
  store::DocState docs_;
  Ledger ledger_{config() + "/pending-injects.jsonl", "1-1"};
  ApiShared shared_{window_, docs_, ledger_, 300ms};
  std::unique_ptr<ApiServer> server_;
};

TEST_F(Api, RouteTable) {
  open_doc();
  const std::string t = server_->token();
  struct Case {
    const char* method;
    const char* target;
    std::optional<std::string> token;
    const char* body;
    int status;
    const char* answer;
  };
  // The rows without a valid token expect 401 even for an unknown path, so authentication is
  // decided before routing. Dropping the token's first character or adding one at its end must
  // both fail, which rules out a partial match. The reply for pasted_bogus shows that underscores
  // become hyphens before the source is checked.
  const Case cases[] = {
      {"GET", "/policy", std::nullopt, "", 401, R"({"error":"unauthorized"})"},
      {"GET", "/nowhere", std::nullopt, "", 401, R"({"error":"unauthorized"})"},
      {"GET", "/policy", t.substr(1), "", 401, R"({"error":"unauthorized"})"},
      {"GET", "/policy", t + "0", "", 401, R"({"error":"unauthorized"})"},
      {"GET", "/policy", t, "", 200, R"({"session_active":false})"},
      {"GET", "/context?since=1", t, "", 200, R"({"doc":null})"},
      {"GET", "/nowhere", t, "", 404, R"({"error":"not found"})"},
      {"POST", "/policy", t, "{}", 404, R"({"error":"not found"})"},
      {"PUT", "/inject", t, "{}", 404, R"({"error":"not found"})"},
      {"POST", "/mask", t, "masked", 400, R"({"error":"invalid json"})"},
      {"POST", "/mask", t, R"({"masked":"yes"})", 400, R"({"error":"masked (bool) required"})"},
      {"POST", "/mask", t, R"([true])", 400, R"({"error":"masked (bool) required"})"},
      {"POST", "/mask", t, R"({"masked":true})", 200, R"({"ok":true})"},
      {"POST", "/inject", t, "{\"text\":", 400, R"({"error":"invalid json"})"},
      {"POST", "/inject", t, R"({"target":"inbox"})", 400, R"({"error":"text required"})"},
      {"POST", "/inject", t, R"({"text":"","target":"inbox"})", 400, R"({"error":"text required"})"},
      {"POST", "/inject", t, R"({"text":7,"target":"inbox"})", 400, R"({"error":"text required"})"},
      {"POST", "/inject", t, R"({"text":"a"})", 400, R"({"error":"target must be cursor or inbox"})"},
      {"POST", "/inject", t, R"({"text":"a","target":"desk"})", 400, R"({"error":"target must be cursor or inbox"})"},
      {"POST", "/inject", t, R"({"text":"a","target":"inbox","source":"pasted_bogus"})", 400,
       R"({"error":"\u975e\u6cd5 source: pasted-bogus"})"},
      {"POST", "/inject", t, R"({"text":"a","target":"inbox","source":"ai"})", 400,
       R"({"error":"\u975e\u6cd5 source: ai"})"},
      {"POST", "/inject", t, R"({"text":"a","target":"inbox","kind":"note"})", 400,
       R"({"error":"\u975e\u6cd5 kind: note"})"},
  };
  for (const Case& c : cases) {
    httplib::Result r = send(c.method, c.target, c.body, c.token);
    // A false result means that no HTTP response came back, and reading it below would be invalid,
    // so this has to stop the test.
    ASSERT_TRUE(r) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(r->body, c.answer) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << c.target;
    EXPECT_EQ(r->get_header_value("Connection"), "close") << c.target;
  }
  const auto events = window_.events();
  // Of all the rows, just the accepted mask request may reach the window; a refused request that
  // emitted something would raise this count.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "vokko-mask");
  EXPECT_EQ(events[0].second.dump(), R"({"_event":"vokko-mask","masked":true})");
}

TEST_F(Api, InboxCapturesWithNormalizedSourceAndKind) {
  // Sent before open_doc, so the inbox has no document to write to and must answer 409 instead of
  // accepting text it would lose.
  httplib::Result closed = post("/inject", R"({"text":"lost","target":"inbox"})");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->status, 409);
  EXPECT_EQ(closed->body, R"({"error":"no document open"})");

  open_doc();
  const struct {
    const char* body;
    const char* title;
  } cases[] = {
      {R"({"text":"plain idea","target":"inbox"})", "plain idea"},
      {R"({"text":"from a page","target":"inbox","source":"external"})", "from a page"},
      {R"({"text":"quoted","target":"inbox","source":"reference","kind":"idea"})", "quoted"},
      {R"({"text":"why not","target":"inbox","source":"dictated_self","kind":"question"})", "？why not"},
  };
  // Checks the saved file and not just the reply: the title must stand directly before a marker
  // carrying the returned spark_id. For the question the expected title starts with a full-width
  // question mark that the request did not contain.
  for (const auto& c : cases) {
    httplib::Result r = post("/inject", c.body);
    ASSERT_TRUE(r) << c.body;
    ASSERT_EQ(r->status, 200) << c.body << " " << r->body;
    const Json answer = Json::parse(r->body);
    EXPECT_EQ(answer["ok"], true);
    const std::string id = answer["spark_id"];
    EXPECT_NE(slurp(dir_.file("essay.md")).find(std::string(c.title) + " <!-- vx:" + id), std::string::npos)
        << c.body;
  }
  size_t refreshes = 0;
  // Adds 1 for each event of that name. The total must equal the number of cases, so each capture
  // refreshes once and the refused first request not at all.
  for (const auto& [name, payload] : window_.events()) refreshes += name == "doc-refresh";
  EXPECT_EQ(refreshes, std::size(cases));
}

TEST_F(Api, ContextIsWhatThePageLastSet) {
  // Sets the context directly on the shared state, so this covers the route alone; the path
  // through the page's command is tested with Core below.
  shared_.set_context(Json::parse(R"({"doc":"/d/e.md","node":"n"})"));
  httplib::Result r = send("GET", "/context", "", server_->token());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"doc":"/d/e.md","node":"n"})");
}

TEST_F(Api, CursorInjectionWaitsForTheWindowsClaim) {
  const char* body = R"({"text":"at the cursor","target":"cursor","source":"typed_self","kind":"question"})";
  const struct {
    std::optional<bool> answer;
    int status;
    const char* reply;
    bool recorded;
  } cases[] = {
      {true, 200, R"({"ok":true})", true},
      {false, 503, R"({"error":"the window could not place the text"})", false},
      {std::nullopt, 503, R"({"error":"the window did not answer"})", false},
  };
  for (const auto& c : cases) {
    // Starts each case without a ledger file, so the row count below belongs to that case alone.
    // Removing a file that does not exist is not an error here, which the first case may depend
    // on.
    std::filesystem::remove(*ledger_.path());
    // Must be set before the request is posted, because the window reads it while handling the
    // event.
    window_.answer = c.answer;
    httplib::Result r = post("/inject", body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body, c.reply);
    const std::vector<Json> rows = read_pending_injects(*ledger_.path());
    // Just the accepted claim leaves a row. A refused or unanswered injection must leave none, or
    // text that was not placed would be recorded as if it had been.
    ASSERT_EQ(rows.size(), c.recorded ? 1u : 0u) << r->body;
    if (c.recorded) {
      EXPECT_EQ(rows[0]["kind"], "question");
      EXPECT_EQ(rows[0]["text"], "at the cursor");
      EXPECT_EQ(rows[0]["run"], "1-1");
    }
  }
  // The payload as the window received it, and a claim after the request
  // gave up: refused, nothing written.
  const auto events = window_.events();
  // One event per case: the window is asked even when it will refuse or stay silent.
  ASSERT_EQ(events.size(), 3u);
  // The last case is the unanswered one, so this ticket belongs to a request that has already
  // returned 503. The ticket's value is not known in advance and is spliced into the expected
  // text.
  const Json& last = events.back().second;
  EXPECT_EQ(last.dump(),
            R"({"kind":"question","source":"typed-self","target":"cursor","text":"at the cursor","ticket":")" +
                last["ticket"].get<std::string>() + "\"}");
  EXPECT_FALSE(shared_.claim(last["ticket"].get<std::string>(), true));
  // The ledger was removed at the start of the last case, so a file here could come only from the
  // unanswered request or from the late claim.
  EXPECT_FALSE(std::filesystem::exists(*ledger_.path()));
}

// The threshold lies at 64 characters: 63 gets a new token, 64 is kept, and 70 is kept whole and
// not cut down. A token of the wrong type or a file that is not JSON also leads to a new token
// instead of a failed start.
TEST(ApiFile, TokenIsKeptOnlyWhenLongEnoughAndTheFileIsPrivate) {
  const std::string folder = config();
  const std::string t63(63, 'a'), t64(64, 'b'), t70(70, 'c');
  const struct {
    std::string old;
    std::optional<std::string> kept;
  } cases[] = {
      {R"({"port":1,"token":")" + t63 + "\"}", std::nullopt},
      {R"({"port":1,"token":")" + t64 + "\"}", t64},
      {R"({"port":1,"token":")" + t70 + "\"}", t70},
      {R"({"token":5})", std::nullopt},
      {"not json", std::nullopt},
  };
  // Everything is built inside the loop, so one case's server is gone before the next writes its
  // own api.json and starts.
  for (const auto& c : cases) {
    Window window;
    store::DocState docs;
    Ledger ledger{std::nullopt, "1-1"};
    ApiShared shared{window, docs, ledger};
    std::filesystem::create_directories(folder);
    put(folder + "/api.json", c.old);
    Result<std::unique_ptr<ApiServer>> s = ApiServer::start(shared, 0);
    ASSERT_TRUE(s) << s.error();
    const Json file = Json::parse(slurp(folder + "/api.json"));
    // The old port 1 must have given way to the real one, and comparing the whole object also
    // rejects leftover keys.
    EXPECT_EQ(file.dump(), Json({{"port", (*s)->port()}, {"token", (*s)->token()}}).dump());
    // Compares the exact bytes: two-space indentation and nothing after the closing brace.
    EXPECT_EQ(slurp(folder + "/api.json"), file.dump(2));
    if (c.kept) {
      EXPECT_EQ((*s)->token(), *c.kept);
    } else {
      // A new token has 64 characters, the shortest length that is kept, so the next start would
      // keep it.
      EXPECT_EQ((*s)->token().size(), 64u) << c.old;
      EXPECT_EQ((*s)->token().find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/api.json").c_str(), &st), 0);
    // The mask leaves the permission bits without the file type. Both the file and the folder
    // existed before the start, so the server has to set these modes on what it finds and not just
    // on what it creates.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

// A listener on 127.0.0.1 with the options a careless server sets: a second
// one sharing its port would split its requests.
int listen_shared(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  // Zeroing the address leaves the port at 0, which asks the system to choose a free one;
  // getsockname below then tells which it was.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 4) != 0) return -1;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // The address holds the port in network byte order. The caller's variable is set on success
  // alone; a failure returns -1 and leaves it as it was.
  port = ntohs(a.sin_port);
  return fd;
}

TEST(ApiPort, APortInUseCountsAsTaken) {
  uint16_t taken = 0;
  // The blocker listens until the end of the test, so the port is in use throughout the server's
  // start.
  const int blocker = listen_shared(taken);
  ASSERT_GE(blocker, 0);
  Window window;
  store::DocState docs;
  Ledger ledger{std::nullopt, "1-1"};
  ApiShared shared{window, docs, ledger};
  Result<std::unique_ptr<ApiServer>> s = ApiServer::start(shared, taken);
  ASSERT_TRUE(s) << s.error();
  // Were the server to set SO_REUSEPORT too, binding could succeed on the taken port and
  // connections would be divided between the two listeners.
  EXPECT_NE((*s)->port(), taken);
  // Clients learn the port from api.json, so the file must name the port in use and not the one
  // asked for.
  EXPECT_EQ(Json::parse(slurp(config() + "/api.json"))["port"], (*s)->port());
  httplib::Client c("127.0.0.1", (*s)->port());
  httplib::Result r = c.Get("/policy", {{"Authorization", "Bearer " + (*s)->token()}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  ::close(blocker);
}

// A start that cannot write api.json fails with the reason and gives the
// port back: a port held but never served would leave requests hanging.
TEST(ApiFile, UnwritableFileFailsTheStartAndFreesThePort) {
  // Opening and closing a listener yields a port number that was free a moment ago, which the
  // start below can then be asked to take.
  uint16_t port = 0;
  ::close(listen_shared(port));
  // A directory under the file's name makes the write fail whatever rights the test runs with,
  // where permission bits would not stop root.
  std::filesystem::create_directories(config() + "/api.json");
  Window window;
  store::DocState docs;
  Ledger ledger{std::nullopt, "1-1"};
  ApiShared shared{window, docs, ledger};
  Result<std::unique_ptr<ApiServer>> s = ApiServer::start(shared, port);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().starts_with("写 api.json 失败: ")) << s.error();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  // No reuse option is set on this socket, so the bind fails if the failed start still holds the
  // port.
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
}

// The application's start-up starts the API, and the page's commands reach it.
TEST(ApiInCore, StartedWithTheCommandTable) {
  serve::EventStream events;
  Core core{events, [] {}};
  // Port and token are taken from api.json, as a client outside the process would get them.
  const Json file = Json::parse(slurp(config() + "/api.json"));
  const std::string auth = "Bearer " + file["token"].get<std::string>();
  httplib::Client c("127.0.0.1", file["port"].get<int>());

  // The object under "context" is what gets stored: the reply below is that inner object without
  // its wrapper.
  ASSERT_TRUE(core.commands().call("set_context", Json::parse(R"({"context":{"doc":"/e.md","node":"x"}})")));
  httplib::Result r = c.Get("/context", {{"Authorization", auth}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"doc":"/e.md","node":"x"})");

  const Result<Json> unknown = core.commands().call("inject_ack", Json::parse(R"({"ticket":"9","ok":true})"));
  ASSERT_TRUE(unknown) << unknown.error();
  // An unknown ticket is an ordinary answer: inject_ack succeeds with false and inject_done with
  // null. A ticket of the wrong type is an error instead.
  EXPECT_EQ(*unknown, false);
  const Result<Json> done = core.commands().call("inject_done", Json::parse(R"({"ticket":"9"})"));
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(done->is_null());
  const Result<Json> bad = core.commands().call("inject_ack", Json::parse(R"({"ticket":9})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid type: integer `9`, expected a string");
}

// One connection: writes `bytes` (then ends its side when `hang_up`) and
// reads whatever comes back.
std::string exchange(uint16_t port, const std::string& bytes, bool hang_up) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    // This text does not start with "HTTP/1.1 ", so the callers' checks fail on it; an empty
    // string would pass there for a hang-up.
    return "connect failed";
  }
  size_t sent = 0;
  while (sent < bytes.size()) {
    // A send may take just part of the bytes, so the loop goes on from what was accepted.
    // MSG_NOSIGNAL turns writing to a closed connection into an error return where SIGPIPE would
    // end the test process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server answered early and closed
    sent += static_cast<size_t>(n);
  }
  // The library takes a half-closed connection for a dead one and answers
  // nothing; garbage hangs up so that no request waits for the read timeout.
  if (hang_up) ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buf[4096];
  // Reads until the server closes the connection or an error occurs, so a connection kept open
  // after the reply would hold this loop up.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return reply;
}

// Random requests of every broken shape; each answer, when there is one, is
// a proper HTTP status line, and the API still serves afterwards.
// One request at a time: a client sending its head or body a byte at a time
// held the one serving thread for 20 s, and /inject with it.
TEST_F(Api, ASlowClientHoldsNobodyUp) {
  open_doc();
  const std::string head = "POST /inject HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + server_->token() +
                           "\r\nContent-Length: 40\r\n\r\n";
  const std::string request = head + R"({"text":"slow words","target":"inbox"}  )";
  ASSERT_EQ(request.size(), head.size() + 40);
  std::atomic<bool> stop{false};
  std::atomic<int> dropped{0};
  std::vector<std::thread> slow;
  for (const size_t at_once : {size_t{0}, head.size()}) {
    slow.emplace_back([&, at_once] {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(server_->port());
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
      ::send(fd, request.data(), at_once, MSG_NOSIGNAL);
      for (size_t sent = at_once; sent < request.size() && !stop; ++sent) {
        if (::send(fd, &request[sent], 1, MSG_NOSIGNAL) < 0) break;
        pollfd p{fd, POLLIN, 0};
        char buf[512];
        if (::poll(&p, 1, 150) > 0 && ::recv(fd, buf, sizeof buf, 0) >= 0) {
          ++dropped;  // answered (408) or closed, long before its last byte
          break;
        }
      }
      ::close(fd);
    });
  }
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 3; ++i) {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_read_timeout(3, 0);
    httplib::Result r = c.Post("/inject", {{"Authorization", "Bearer " + server_->token()}},
                               R"({"text":"quick words","target":"inbox"})", "application/json");
    ASSERT_TRUE(r) << "call " << i << " waited behind a slow client";
    EXPECT_EQ(r->status, 200);
  }
  for (std::thread& t : slow) t.join();
  stop = true;
  EXPECT_EQ(dropped, 2);
}

// curl asks before sending a body; the request must not wait for a body that
// waits for our answer.
TEST_F(Api, AClientThatAsksBeforeSendingItsBodyIsAnswered) {
  open_doc();
  const std::string body = R"({"text":"asked first","target":"inbox"})";
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(server_->port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string head = "POST /inject HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + server_->token() +
                           "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  ASSERT_GT(::poll(&p, 1, 1500), 0) << "no answer to the question";
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(std::string(buf, static_cast<size_t>(n)).starts_with("HTTP/1.1 100 Continue"));
  ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
  for (ssize_t k; (k = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(k));
  ::close(fd);
  EXPECT_NE(reply.find("HTTP/1.1 200"), std::string::npos) << reply;
}

// Random requests of every broken shape; each answer, when there is one, is
// a proper HTTP status line, and the API still serves afterwards.
TEST_F(Api, GarbageNeverBringsItDown) {
  open_doc();
  // The fixed seed gives the same sequence in each run, so the request number in a failure message
  // can be reproduced.
  std::mt19937 rng(24);
  // Gives 0 to n - 1; n must not be 0, since the modulo would divide by it.
  const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const auto noise = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  };
  const std::string auth = "Authorization: Bearer " + server_->token() + "\r\n";
  const char* methods[] = {"GET", "POST", "PUT", "DELETE", "BREW", "", "G\x01T"};
  const char* paths[] = {"/inject", "/mask", "/context?x", "/policy", "/", "*", "/\xff\xfe"};
  // Mixes text that is not JSON with valid JSON of the wrong shape, so that both the parser and
  // the field checks are reached. The last one holds half of a surrogate pair, which is no
  // character by itself.
  const char* bodies[] = {"{", "{\"text\":", "[1,2", "null", "{\"masked\":1}", "{\"text\":\"a\",\"target\":7}",
                          "{\"text\":\"\\ud800\",\"target\":\"inbox\",\"source\":3}"};
  constexpr int kRequests = 10000;
  for (int i = 0; i < kRequests; ++i) {
    std::string body = bodies[pick(std::size(bodies))];
    // Every tenth request is well formed, with a body /inject refuses.
    if (i % 10 == 0) {
      // Sent with the right length and without hanging up, so an answer is required here. These
      // 1000 requests show during the run that the server still works, where the broken ones may
      // be met with silence.
      const std::string reply = exchange(server_->port(), "POST /inject HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                                                              "Content-Length: " + std::to_string(body.size()) +
                                                              "\r\n\r\n" + body,
                                           false);
      ASSERT_TRUE(reply.starts_with("HTTP/1.1 400 ")) << i << ": " << reply.substr(0, 80);
      continue;
    }
    // The two large bodies test nesting: about a million unclosed braces, and an otherwise
    // well-formed request whose source is 100000 arrays deep. The steps run in order, so noise can
    // still replace either of them.
    if (pick(50) == 0) body = std::string(1 << 20, '{');
    if (pick(50) == 0) body = R"({"text":"a","target":"inbox","source":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    if (pick(4) == 0) body = noise(pick(300));
    // Two in three requests carry the token, so that garbage also gets past authentication. One in
    // ten claims 99 bytes more than it sends, leaving the server waiting for a body that ends
    // early.
    std::string head = std::string(methods[pick(std::size(methods))]) + " " + paths[pick(std::size(paths))] +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (pick(3) ? auth : "") +
                       "Content-Length: " + std::to_string(body.size() + (pick(10) == 0 ? 99 : 0)) + "\r\n\r\n";
    std::string request;
    // One request in four is plain noise, one in four is cut off inside its head, and the other
    // half go out whole.
    switch (pick(4)) {
      case 0: request = noise(pick(200)); break;                   // not HTTP at all
      case 1: request = head.substr(0, pick(head.size())); break;  // headers cut short
      default: request = head + body;
    }
    // Hung up on, or answered with a proper status line.
    const std::string reply = exchange(server_->port(), request, true);
    if (reply.empty()) continue;
    ASSERT_TRUE(reply.starts_with("HTTP/1.1 ")) << i << ": " << reply.substr(0, 80);
    // The status starts at offset 9, the length of "HTTP/1.1 " checked just above.
    const int status = std::atoi(reply.c_str() + 9);
    ASSERT_TRUE(status >= 200 && status < 600) << i << ": " << reply.substr(0, 80);
  }
  // The same server, with the document still open, must complete a real capture after the 10000
  // requests; a process that merely survived would not be enough.
  httplib::Result r = post("/inject", R"({"text":"still here","target":"inbox"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

}  // namespace
}  // namespace plumeo::api
