// The contract with the real `claude` program (the npm package
// @anthropic-ai/claude-code, installed under tests/claude by the test setup),
// through Plumeo's own process code: what it does offline, with no
// credentials and no way out to the network. Online behaviour is the fake's
// (tests/fake_claude), which speaks the shapes checked here. Skipped, saying
// why, where the package could not be installed.
#include <unistd.h>

#include "discuss_fixture.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using discuss_testing::Discussions;
using testing::id;

const std::string kRealProgram = std::string(PLUMEO_TEST_DATA) + "/../claude/node_modules/.bin/claude";

// Names the program reads its credentials, endpoint and updates from: none
// of them may reach it, and every connection goes to a closed local port.
const std::map<std::string, std::optional<std::string>> kOffline = {
    {"ANTHROPIC_API_KEY", std::nullopt},
    {"ANTHROPIC_AUTH_TOKEN", std::nullopt},
    {"ANTHROPIC_BASE_URL", std::nullopt},
    {"CLAUDE_CODE_OAUTH_TOKEN", std::nullopt},
    {"CLAUDE_CONFIG_DIR", std::nullopt},
    {"NO_PROXY", std::nullopt},
    {"no_proxy", std::nullopt},
    {"HTTPS_PROXY", "http://127.0.0.1:9"},
    {"HTTP_PROXY", "http://127.0.0.1:9"},
    {"https_proxy", "http://127.0.0.1:9"},
    {"http_proxy", "http://127.0.0.1:9"},
    {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
    {"DISABLE_AUTOUPDATER", "1"},
};

class RealClaude : public Discussions {
 protected:
  std::string program() const override { return kRealProgram; }
  void SetUp() override {
    if (::access(kRealProgram.c_str(), X_OK) != 0)
      GTEST_SKIP() << "the real claude program is not installed (npm ci in tests/claude): " << kRealProgram;
    for (const auto& [name, value] : kOffline) {
      const char* was = std::getenv(name.c_str());
      outer_[name] = was ? std::optional<std::string>(was) : std::nullopt;
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    Discussions::SetUp();
  }
  void TearDown() override {
    Discussions::TearDown();
    for (const auto& [name, value] : outer_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }
  // Sends and waits for the program's answer to it, which offline is a failure.
  Json failure_after(const std::string& command, Json args) {
    const size_t from = events_.size();
    EXPECT_EQ(ok(command, std::move(args)), Json(nullptr));
    const Json e = events_.wait("turn", {}, from);
    EXPECT_EQ(e["isError"], true) << e;
    EXPECT_EQ(e["reason"], "not-logged-in") << e;
    EXPECT_NE(e["text"], "") << e;
    return e;
  }

 private:
  std::map<std::string, std::optional<std::string>> outer_;
};

TEST_F(RealClaude, NotLoggedInIsNeitherATurnNorASummaryAndTheDiscussionStaysOpen) {
  const std::string d = spawn(2);
  EXPECT_EQ(failure_after("discussion_send", {{"id", d}, {"text", "hello"}})["closing"], false);
  EXPECT_TRUE(events_.wait("init")["sessionId"].is_string());
  EXPECT_EQ(ok("discussion_list")[0]["live"], true);  // it waits for more while its input is open
  EXPECT_EQ(failure_after("discussion_distill", {{"id", d}})["closing"], true);
  expect_only_the_writer_kept(d, {"hello"});
  ok("discussion_close", {{"id", d}});
  events_.wait("exit");
  EXPECT_EQ(prompt_files(), 0u);
}

TEST_F(RealClaude, AChapterOf200KBIsHandedOver) {
  std::string chapter;
  while (chapter.size() < 200'000) chapter += "长篇的论证需要一章一章地检查。\n";
  ok("node_set_body", {{"id", id(3)}, {"body", chapter}, {"epoch", epoch_}});
  const std::string d = spawn(3, "reverse-outline");
  failure_after("discussion_send", {{"id", d}, {"text", "outline it"}});
  EXPECT_TRUE(events_.of_kind("exit").empty());
}

TEST_F(RealClaude, AnUnknownSessionIsReplayedWithoutAWordToTheWriter) {
  // One the program could have made (a UUID), and one it could not.
  for (const std::string session : {"11111111-2222-4333-8444-555555555555", "gone-session"}) {
    SCOPED_TRACE(session);
    const std::string d = stored(3, session, 2);
    const size_t from = events_.size();
    EXPECT_EQ(ok("discussion_resume", {{"id", d}})["live"], true);
    // The replay reaches a fresh session, whose answer offline is the login failure.
    events_.wait("turn", [&](const Json& e) { return e["id"] == d; }, from);
    const Json init = events_.wait("init", [&](const Json& e) { return e["id"] == d; }, from);
    EXPECT_NE(init["sessionId"], session);
    EXPECT_EQ(file(d)["session_id"], init["sessionId"]);
    for (const std::string kind : {"turn", "exit"})
      for (const Json& e : events_.of_kind(kind)) {
        if (e["id"] != d) continue;
        EXPECT_NE(e.value("text", e.value("stderr", "")), "") << e;
      }
    EXPECT_EQ(file(d)["turns"].size(), 2u);
    ok("discussion_close", {{"id", d}});
  }
}

}  // namespace
}  // namespace plumeo
