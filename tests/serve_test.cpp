// Browser mode from outside the process: the real `plumeo serve`, over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "serve_harness.h"
#include "testing.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::kToken;
using testing::Launch;
using testing::Serve;
using testing::Stream;

TEST(Serve, PrintsTheAddressLineOnlyOnLoopback) {
  Serve s;
  EXPECT_TRUE(std::regex_match(s.line(), std::regex(R"(Plumeo serving at http://127\.0\.0\.1:\d+/#token=test-token-0123456789abcdefghijkl\n)")))
      << s.line();
  // The listening socket is bound to 127.0.0.1 (0100007F in /proc's notation).
  std::ifstream tcp("/proc/" + std::to_string(s.pid()) + "/net/tcp");
  // Four hex digits and the closing NUL fit. The table writes ports in upper-case hex padded to
  // four digits, so port 8080 is looked up as 1F90.
  char port_hex[8];
  snprintf(port_hex, sizeof port_hex, "%04X", s.port());
  bool found = false;
  // The table covers the whole network namespace, not just this process, so rows are picked by the
  // server's port, an all-zero remote end and state 0A, which is LISTEN. A row for the same port
  // on another local address fails the check.
  for (std::string row; std::getline(tcp, row);)
    if (row.find(std::string(":") + port_hex + " 00000000:0000 0A") != std::string::npos) {
      EXPECT_NE(row.find("0100007F:" + std::string(port_hex)), std::string::npos) << row;
      found = true;
    }
  // Without this the test would pass when no row matched at all.
  EXPECT_TRUE(found);

  Launch unset;
  unset.token = "";
  Serve random(unset);
  EXPECT_TRUE(std::regex_match(random.line(), std::regex(R"(Plumeo serving at http://127\.0\.0\.1:\d+/#token=[0-9a-f]{64}\n)")))
      << random.line();
}

// The status tells which check stopped a request: 401 for a missing or wrong token, 403 for a
// wrong Host or an asset that is not granted, 404 for a page file that is not served.
TEST(Serve, ChecksHostAndTokenOnEveryRequest) {
  Serve s;
  const std::string bearer = std::string("Bearer ") + kToken;
  const std::string other_port = "127.0.0.1:" + std::to_string(s.port() + 1);
  struct Case {
    const char* what;
    std::string method, path, host, auth;
    int status;
  };
  // The page needs no token, yet it is refused when Host lacks the port. A token in the query
  // fails with 401 for a command, while for an asset it gets past the token check and ends in the
  // 403 of a folder that was not granted. Missing and malformed asset paths answer 403 as well, so
  // the status does not tell them apart.
  const Case cases[] = {
      {"command with token", "POST", "/ipc/shell_app_version", s.host(), bearer, 200},
      {"localhost name", "POST", "/ipc/shell_app_version", "localhost:" + std::to_string(s.port()), bearer, 200},
      {"no token", "POST", "/ipc/shell_app_version", s.host(), "", 401},
      {"wrong token", "POST", "/ipc/shell_app_version", s.host(), "Bearer test-token-0123456789abcdefghijkm", 401},
      {"token prefix", "POST", "/ipc/shell_app_version", s.host(), "Bearer test-token", 401},
      {"not bearer", "POST", "/ipc/shell_app_version", s.host(), std::string("Basic ") + kToken, 401},
      {"token in query for a command", "POST", std::string("/ipc/shell_app_version?token=") + kToken, s.host(), "", 401},
      {"foreign host", "POST", "/ipc/shell_app_version", "evil.example:" + std::to_string(s.port()), bearer, 403},
      {"other port", "POST", "/ipc/shell_app_version", other_port, bearer, 403},
      {"bare address", "GET", "/", "127.0.0.1", "", 403},
      {"events without token", "GET", "/events", s.host(), "", 401},
      {"events wrong query token", "GET", "/events?token=nope", s.host(), "", 401},
      {"asset without token", "GET", "/asset/%2Fetc%2Fhostname", s.host(), "", 401},
      {"asset outside granted folders", "GET", "/asset/%2Fetc%2Fhostname", s.host(), bearer, 403},
      {"asset by query token", "GET", std::string("/asset/%2Fetc%2Fhostname?token=") + kToken, s.host(), "", 403},
      {"asset missing", "GET", "/asset/%2Fno%2Fsuch.png", s.host(), bearer, 403},
      {"asset malformed", "GET", "/asset/%zz", s.host(), bearer, 403},
      {"page", "GET", "/", s.host(), "", 200},
      {"page asset", "GET", "/assets/app.js", s.host(), "", 200},
      {"page escape", "GET", "/assets/%2e%2e/%2e%2e/ui/index.html", s.host(), "", 404},
      {"page missing", "GET", "/nope.js", s.host(), "", 404},
  };
  for (const Case& c : cases) {
    // Host is set by hand because httplib would otherwise fill in the address it connects to, and
    // the wrong-host cases could not be sent.
    httplib::Headers headers = {{"Host", c.host}};
    if (!c.auth.empty()) headers.emplace("Authorization", c.auth);
    httplib::Client client = s.client();
    auto res = c.method == "POST" ? client.Post(c.path.c_str(), headers, "{}", "application/json")
                                  : client.Get(c.path.c_str(), headers);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
  }
  auto page = s.client().Get("/");
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->body, "<!doctype html><title>Plumeo</title>");
}

// Whole answers are compared, so each must hold exactly one member: `ok` with the value, null
// where there is nothing to return, or `err` with the message.
TEST(Serve, CommandsAnswerInTheEnvelope) {
  Serve s;
  std::ofstream(s.dir().file("essay.md")) << "# essay\n";
  struct Case {
    const char* command;
    std::string args;
    nlohmann::json answer;
  };
  const Case cases[] = {
      {"shell_app_version", "{}", {{"ok", PLUMEO_VERSION}}},
      {"shell_app_version", "", {{"ok", PLUMEO_VERSION}}},  // an empty body is an empty object
      {"nope", "{}", {{"err", "unknown command nope"}}},
      {"shell_open_url", "{}", {{"err", "missing field `url`"}}},
      {"shell_window_title", R"({"title": "x"})", {{"ok", nullptr}}},
      {"clipboard_text", "{}", {{"err", "in browser mode the clipboard is the browser's: paste with Ctrl+V"}}},
      {"shell_dialog_open", R"({"filters": []})", {{"err", "browser mode has no file dialog: choose the file in the page"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(s.call(c.command, c.args), c.answer) << c.command << " " << c.args;

  const nlohmann::json listing = s.call("shell_list_dir", nlohmann::json{{"path", s.dir().path()}}.dump());
  ASSERT_TRUE(listing.contains("ok")) << listing;
  std::vector<std::string> names;
  for (const auto& e : listing["ok"]["entries"]) names.push_back(e["name"]);
  // Folders come before files: plain name order would put essay.md ahead of ui.
  EXPECT_EQ(names, (std::vector<std::string>{"config", "ui", "essay.md"}));  // config: the remembered port
}

// Opening essay/essay.md is what grants the essay folder. The image beside the document can then
// be fetched, while secret.png one level up stays refused although it exists and the token is
// right.
TEST(Serve, GrantedFolderServesItsFiles) {
  Serve s;
  fs::create_directories(s.dir().file("essay"));
  std::ofstream(s.dir().file("essay/essay.md")) << "# essay\n";
  std::ofstream(s.dir().file("essay/fig 1.png")) << "PNG";
  std::ofstream(s.dir().file("secret.png")) << "PNG";
  const nlohmann::json opened = s.call("doc_open", nlohmann::json{{"path", s.dir().file("essay/essay.md")}}.dump());
  if (opened == nlohmann::json{{"err", "unknown command doc_open"}}) GTEST_SKIP() << "no document store yet";
  ASSERT_TRUE(opened.contains("ok")) << opened;

  // Resolves symbolic links, for which the file must exist, then sends the path as one URL
  // segment: bytes other than letters and digits become %XX, so `/` is %2F and the space in `fig
  // 1.png` is %20.
  auto get = [&](const std::string& path) {
    std::string encoded;
    for (unsigned char c : fs::canonical(path).string()) {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : hex;
    }
    return s.client().Get(("/asset/" + encoded).c_str(), {{"Authorization", std::string("Bearer ") + kToken}});
  };
  auto inside = get(s.dir().file("essay/fig 1.png"));
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->status, 200);
  EXPECT_EQ(inside->body, "PNG");
  EXPECT_EQ(inside->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(get(s.dir().file("secret.png"))->status, 403);
}

// A writer's session over the wire: open, reshape, save, and another
// program's write arriving as an event.
TEST(Serve, DocumentSessionOverHttp) {
  Serve s;
  Stream events(s);
  const std::string doc = s.dir().file("essay.md");
  std::ofstream(doc) << "# Essay <!-- vx:" << testing::id(1) << " -->\n\n## A <!-- vx:" << testing::id(2) << " -->\n";
  const auto opened = s.call("doc_open", nlohmann::json{{"path", doc}}.dump());
  ASSERT_TRUE(opened.contains("ok")) << opened;
  const uint64_t epoch = opened["ok"]["epoch"];
  ASSERT_EQ(s.call("watch_document", nlohmann::json{{"path", doc}}.dump()), (nlohmann::json{{"ok", nullptr}}));

  // The caller names the epoch its change is meant for. With epoch + 1 the rename is refused as
  // stale, with the right one it succeeds. It does not move the epoch on: the save below still
  // uses the first one.
  const auto verb = [&](uint64_t e) {
    return s.call("verb_apply", nlohmann::json{{"verb", {{"kind", "rename"}, {"node", testing::id(2)}, {"title", "Renamed"}}},
                                               {"epoch", e}}.dump());
  };
  EXPECT_EQ(verb(epoch + 1), (nlohmann::json{{"err", "vx:stale-document"}}));
  const auto renamed = verb(epoch);
  ASSERT_TRUE(renamed.contains("ok")) << renamed;
  EXPECT_EQ(renamed["ok"]["focus"], testing::id(2));
  EXPECT_EQ(s.call("verb_apply", R"({"verb":{"kind":"grow"}})")["err"].get<std::string>().rfind("unknown variant `grow`", 0), 0u);
  EXPECT_EQ(s.call("doc_save", R"({"force":false})"), (nlohmann::json{{"err", "vx:stale-document"}}));
  ASSERT_EQ(s.call("doc_save", nlohmann::json{{"epoch", epoch}}.dump()), (nlohmann::json{{"ok", nullptr}}));
  std::ifstream in(doc);
  const std::string saved{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(saved.find("## Renamed <!-- vx:" + testing::id(2) + " -->"), std::string::npos) << saved;

  std::this_thread::sleep_for(200ms);  // our own save must stay silent
  EXPECT_EQ(events.text().find("doc-external-change"), std::string::npos);
  std::ofstream(doc, std::ios::app) << "written by another program\n";
  // The match stops after the epoch's digits, leaving room for further members. The epoch is still
  // the one from opening: an outside write does not advance it but holds saving back, so the next
  // save is refused even with the right epoch.
  ASSERT_TRUE(events.wait_for("event: doc-external-change\ndata: {\"epoch\":" + std::to_string(epoch)));
  EXPECT_EQ(s.call("doc_save", nlohmann::json{{"epoch", epoch}}.dump()), (nlohmann::json{{"err", "vx:conflict-held"}}));
}

TEST(Serve, QuitHandshakeOverTheEventStream) {
  Serve s;
  // The stream has to be open before the signal: with no page connected the process exits without
  // asking.
  Stream events(s);
  kill(s.pid(), SIGTERM);
  ASSERT_TRUE(events.wait_for("event: app-exiting\ndata: null\n\n"));
  // The page settles and permits; the final flush follows; the page permits again.
  EXPECT_EQ(s.call("exit_ack"), (nlohmann::json{{"ok", nullptr}}));
  // The same command means a different step each time: the first exit_now brings on the final
  // flush, the second lets the process go.
  EXPECT_EQ(s.call("exit_now"), (nlohmann::json{{"ok", nullptr}}));
  ASSERT_TRUE(events.wait_for("event: app-exiting-final\ndata: null\n\n"));
  EXPECT_EQ(s.call("exit_now"), (nlohmann::json{{"ok", nullptr}}));
  // 1100 ms is shorter than the 1.2 s the final flush may take unanswered, so an exit within it
  // comes from the second exit_now and not from the timer.
  EXPECT_EQ(s.wait_exit(1100ms), 0);
  EXPECT_EQ(events.text().find("quit-slow"), std::string::npos);
}

// Cancelling after the acknowledgement must return to the start: the next signal asks the page
// again, instead of going on to the final step or ending the process.
TEST(Serve, CancelledQuitKeepsRunningAndStartsAfresh) {
  Serve s;
  Stream events(s);
  kill(s.pid(), SIGINT);
  ASSERT_TRUE(events.wait_for("event: app-exiting\n"));
  s.call("exit_ack");
  EXPECT_EQ(s.call("exit_cancel"), (nlohmann::json{{"ok", nullptr}}));
  kill(s.pid(), SIGINT);
  // A second record of its own (each record has its id).
  const auto twice = [&] {
    // The first record is still in the stream's text, so wait_for would match it again and two
    // have to be counted. The line feed in the pattern keeps app-exiting-final from counting.
    const std::string t = events.text();
    const size_t first = t.find("event: app-exiting\n");
    return first != std::string::npos && t.find("event: app-exiting\n", first + 1) != std::string::npos;
  };
  for (const auto until = Clock::now() + 5s; !twice() && Clock::now() < until;) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(twice());
  EXPECT_EQ(events.text().find("app-exiting-final"), std::string::npos);
  EXPECT_EQ(s.call("shell_app_version"), (nlohmann::json{{"ok", PLUMEO_VERSION}}));
}

// The real timers: 6 s without an answer, then the 1.2 s final flush.
TEST(Serve, SilentPageCannotKeepTheProcessAlive) {
  Serve s;
  Stream events(s);
  const auto asked = Clock::now();
  kill(s.pid(), SIGTERM);
  ASSERT_TRUE(events.wait_for("event: app-exiting\n"));
  // -1 means still running. The two timers add up to 7.2 s, so at 6.9 s the final event, due at 6
  // s, is already out and the process is not yet gone. That is why the next wait needs just 100
  // ms.
  EXPECT_EQ(s.wait_exit(6900ms), -1);
  EXPECT_TRUE(events.wait_for("event: app-exiting-final\n", 100ms));
  EXPECT_EQ(s.wait_exit(2s), 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
  EXPECT_GE(took.count(), 7200);
}

// Nobody to ask: Ctrl+C says what it does and the process ends at once
// (each signal once: a second press, or SIGTERM from a supervisor).
TEST(Serve, CtrlCWithNoPageConnectedSavesAndExitsWithinTwoSeconds) {
  // Each signal gets its own server, as the first one ends the process, and no Stream is opened,
  // which makes this the case without a page.
  for (const int sig : {SIGINT, SIGTERM}) {
    Serve s;
    kill(s.pid(), sig);
    EXPECT_EQ(s.wait_exit(2s), 0) << sig;
    EXPECT_NE(s.errors().find("plumeo: saving and exiting…\n"), std::string::npos) << s.errors();
  }
}

}  // namespace
}  // namespace plumeo
