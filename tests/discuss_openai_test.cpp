// Discussions held with an OpenAI-compatible service: the settings and the
// key, then whole discussions through the command table against
// tests/fake_openai/server.py, every failure shape included.
#include <sys/stat.h>

#include "discuss/bridge.h"
#include "discuss/openai.h"
#include "discuss/provider.h"
#include "discuss_fixture.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using discuss::parse_settings;
using discuss_testing::Discussions;
using testing::id;
using testing::put;
using testing::slurp;

// The tests search errors, event texts and stored files for this whole string, so it has to be
// distinctive: a hit must mean that the key itself got there.
constexpr const char* kKey = "sk-test-5f1c0ffee";

TEST(AssistantSettings, AreCheckedWhole) {
  struct Case {
    const char* text;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {R"({})", ""},
      {R"({"provider": "claude"})", ""},
      {R"({"provider": "openai", "base_url": "https://api.deepseek.com/v1", "models": {"chat": "deepseek-chat"},
           "api_key_env": "K"})", ""},
      {R"({"provider": "openai", "base_url": "http://127.0.0.1:11434/v1", "models": {"chat": "qwen"}})", ""},
      {R"({"provider": "openai", "base_url": "http://localhost:8080/v1", "models": {"chat": "q"}})", ""},
      {R"([1])", "the assistant settings must be a JSON object"},
      {R"({"provider": "gemini"})", "unknown assistant provider \"gemini\" (claude or openai)"},
      {R"({"provider": "openai", "models": {"chat": "m"}})", "an OpenAI-compatible provider needs a base URL"},
      {R"({"provider": "openai", "base_url": "http://api.example.com/v1", "models": {"chat": "m"}})",
       "the base URL must use https (plain http only to this machine)"},
      {R"({"provider": "openai", "base_url": "http://localhost.example.com/v1", "models": {"chat": "m"}})",
       "the base URL must use https (plain http only to this machine)"},
      {R"({"provider": "openai", "base_url": "ftp://h/v1", "models": {"chat": "m"}})",
       "the base URL must start with https://"},
      {R"({"provider": "openai", "base_url": "https://u:p@h/v1", "models": {"chat": "m"}})",
       "the base URL must be a plain address, without a user name, query or fragment"},
      {R"({"provider": "openai", "base_url": "https://h/v1"})", "an OpenAI-compatible provider needs a model for chat"},
      {R"({"provider": "openai", "base_url": "https://h/v1", "models": {"chat": 3}})", "\"chat\" must be a string"},
      {R"({"provider": "openai", "base_url": "https://h/v1", "models": {"chat": "m"}, "api_key_env": "A",
           "api_key_file": "b"})", "name the key's environment variable or its file, not both"},
      {R"({"provider": "openai", "base_url": "https://h/v1", "models": {"chat": "m"}, "timeout_seconds": 0})",
       "\"timeout_seconds\" must be a whole number of seconds from 1 to 3600"},
  };
  // An empty error marks a row that must be accepted. The refusing branch asserts the failure
  // first, because an error sentence can be compared only when there is one.
  for (const Case& c : cases) {
    Result<discuss::ProviderSettings> s = parse_settings(c.text);
    if (*c.error) {
      ASSERT_FALSE(s) << c.text;
      EXPECT_EQ(s.error(), c.error);
    } else {
      EXPECT_TRUE(s) << c.text << ": " << s.error();
    }
  }
  Result<discuss::ProviderSettings> s = parse_settings(
      R"({"provider": "openai", "base_url": "https://h/v1/", "models": {"chat": "c", "audit": "a"}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->chat_url(), "https://h/v1/chat/completions");
  EXPECT_EQ(s->model_for("audit"), "a");
  EXPECT_EQ(s->model_for("research"), "c");  // a mode without its own model uses chat's
}

// Key files and settings are looked up in the folder "plumeo" under XDG_CONFIG_HOME, so pointing
// that variable at a temporary folder is all the setup needed. No document and no command table
// take part.
class ApiKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    fs::create_directories(dir_.file("config/plumeo"));
  }
  // Only these two variables are undone here. A test that touches another one, such as HOME, has
  // to put it back itself.
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"), unsetenv("PLUMEO_TEST_KEY"); }
  // The setting carries the bare name, which is resolved against config/plumeo, where the bytes
  // were just written. The mode is set after the write, so that it depends neither on the umask
  // nor on what an earlier call left on the same file.
  Result<std::string> key_from_file(const std::string& bytes, mode_t mode, const std::string& name = "key") {
    const std::string path = dir_.file("config/plumeo/" + name);
    put(path, bytes);
    ::chmod(path.c_str(), mode);
    discuss::ProviderSettings s;
    s.api_key_file = name;
    return discuss::read_api_key(s);
  }
  testing::TempDir dir_;
};

TEST_F(ApiKeys, ComeFromAPrivateFileOrTheNamedVariableAndNeverShowInAnError) {
  // The key comes back without the newline that ends the file. Kept, it would end up inside the
  // Authorization header.
  Result<std::string> k = key_from_file(std::string(kKey) + "\n", 0600);
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(*k, kKey);
  // Each mode adds one read bit to 0600: 0640 for the group, 0604 for everyone else. A check that
  // tests one of the two bits would pass one round and fail the other.
  for (const mode_t open_mode : {0640, 0604}) {
    Result<std::string> refused = key_from_file(kKey, open_mode);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("readable by you only (mode 0600)"), std::string::npos);
    EXPECT_EQ(refused.error().find(kKey), std::string::npos);
  }
  // A second line makes the file ambiguous, so it is refused and the first line is not picked out.
  // The error must not quote what was read, since that contains the key.
  Result<std::string> two_lines = key_from_file(std::string(kKey) + "\nsecond\n", 0600);
  ASSERT_FALSE(two_lines);
  EXPECT_EQ(two_lines.error().find(kKey), std::string::npos);
  // A link planted under the name is not followed.
  put(dir_.file("elsewhere"), kKey);
  ::chmod(dir_.file("elsewhere").c_str(), 0600);
  // The target holds a good key with mode 0600, so the link is the one thing left that can cause
  // the refusal.
  fs::create_symlink(dir_.file("elsewhere"), dir_.file("config/plumeo/linked"));
  discuss::ProviderSettings s;
  s.api_key_file = "linked";
  EXPECT_FALSE(discuss::read_api_key(s));

  // Clearing the settings drops the file name, which leaves the variable as the one source of the
  // key.
  s = {};
  s.api_key_env = "PLUMEO_TEST_KEY";
  Result<std::string> unset = discuss::read_api_key(s);
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error(), "the environment variable PLUMEO_TEST_KEY that should hold the API key is not set");
  setenv("PLUMEO_TEST_KEY", kKey, 1);
  EXPECT_EQ(discuss::read_api_key(s).value(), kKey);
  // Copied into a request header, this value would end the line and begin a second header of its
  // own, so a key with line breaks is refused.
  setenv("PLUMEO_TEST_KEY", "sk-a\r\nX-Other: 1", 1);
  EXPECT_FALSE(discuss::read_api_key(s));
  EXPECT_EQ(discuss::read_api_key(discuss::ProviderSettings{}).value(), "");  // none named: none sent
}

TEST_F(ApiKeys, SettingsAreSavedPrivatelyAndReadBack) {
  EXPECT_EQ(discuss::load_settings().value().provider, "claude");  // no file yet
  Result<discuss::ProviderSettings> s = parse_settings(
      R"({"provider": "openai", "base_url": "https://h/v1", "models": {"chat": "c"}, "api_key_env": "K"})");
  ASSERT_TRUE(s);
  ASSERT_TRUE(discuss::save_settings(*s).ok());
  // The mode is read from the file system and masked with 0777, because st_mode also holds the
  // file type.
  struct stat st {};
  ASSERT_EQ(::stat(dir_.file("config/plumeo/assistant.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Result<discuss::ProviderSettings> back = discuss::load_settings();
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(discuss::settings_json(*back), discuss::settings_json(*s));
  // A missing file means the defaults, as at the start of this test, but a damaged one is an
  // error. Falling back to the defaults here would silently change the provider.
  put(dir_.file("config/plumeo/assistant.json"), "{");
  EXPECT_EQ(discuss::load_settings().error(), "the assistant settings are not valid JSON");
}

// Without HOME or XDG_CONFIG_HOME there is no configuration folder: nothing
// is read, and nothing is written under "/.config".
TEST_F(ApiKeys, WithoutAnyConfigurationFolderNothingIsReadOrWrittenAtTheRoot) {
  // The value is copied before unsetenv, which may invalidate the pointer from getenv. Afterwards
  // the pointer serves only to tell whether HOME was set at all.
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(discuss::load_settings().value().provider, "claude");
  EXPECT_EQ(discuss::save_settings(discuss::ProviderSettings{}).error(), "cannot save the assistant settings: HOME is not set");
  discuss::ProviderSettings s;
  s.api_key_file = "key";
  // With no folder to resolve it against, the error names the key file as the settings spell it.
  EXPECT_EQ(discuss::read_api_key(s).error(), "cannot read the API key file key: HOME is not set");
  // The checks above are EXPECTs, which do not leave the test when they fail, so HOME is restored
  // then too.
  if (home) setenv("HOME", saved.c_str(), 1);
}

TEST(ServerSentEvents, SplitAcrossAnyCutAndReadTheServicesChunks) {
  // The stream mixes what a reader has to cope with: a comment line that yields no event, a blank
  // line in CRLF form and others in LF form, and characters of several bytes. Three events must
  // come out of it.
  const std::string stream =
      ": keep-alive\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"你好\"}}]}\r\n\r\n"
      "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n";
  // The cuts run from before the first byte to after the last, so some fall inside a character,
  // between \r and \n, or between the two line ends that close an event. The splitter has to carry
  // the unfinished part over to the next feed. At both extremes one of the two feeds is empty.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    discuss::openai::SseSplitter sse;
    std::vector<std::string> events = sse.feed(stream.substr(0, cut));
    for (std::string& e : sse.feed(stream.substr(cut))) events.push_back(std::move(e));
    ASSERT_EQ(events.size(), 3u) << cut;
    EXPECT_EQ(discuss::openai::parse_chunk(events[0]).text, "你好");
    EXPECT_TRUE(discuss::openai::parse_chunk(events[1]).finished);
    EXPECT_TRUE(discuss::openai::parse_chunk(events[2]).done);
  }
  EXPECT_EQ(discuss::openai::parse_chunk(R"({"error":{"message":"quota"}})").error, "quota");
  EXPECT_EQ(discuss::openai::status_sentence(401, R"({"error":{"message":"bad key"}})"),
            "The model service refused the API key (HTTP 401); check the key in the assistant settings: bad key");
}

// Discussions against the fake service, the key in a variable.
class ServiceDiscussions : public Discussions {
 protected:
  void SetUp() override {
    // The order matters: the base class points HOME at the temporary folder that use_models writes
    // into, and the service must have told its port before the settings can name it.
    Discussions::SetUp();
    setenv("PLUMEO_TEST_KEY", kKey, 1);
    Result<Child> c = start_child(
        "python3", {std::string(PLUMEO_TEST_DATA) + "/../fake_openai/server.py", dir_.file("service.log")}, "");
    ASSERT_TRUE(c) << c.error();
    server_ = *c;
    // The service announces its port as the first line of its output. An empty value means that it
    // ended or failed before that, and the assertion below stops the test.
    LineReader lines(server_.out);
    port_ = lines.next().value_or("");
    ASSERT_FALSE(port_.empty());
    use_models("echo");
  }
  void TearDown() override {
    // The discussions are stopped first, while the service they talk to is still there. The
    // service must then be reaped before the base class runs, because its TearDown fails if
    // waitpid still finds a child.
    lifecycle_.kill_assistants();
    kill_and_reap(server_.pid);
    for (int* fd : {&server_.in, &server_.out, &server_.err}) close_fd(*fd);
    unsetenv("PLUMEO_TEST_KEY");
    Discussions::TearDown();
  }
  // The model name selects how the fake service behaves, for example "echo" or "error-401". The
  // settings are written straight to the file, so call this before the spawn that should use them.
  // With "echo" the audit mode gets "echo-audit".
  void use_models(const std::string& model, long timeout = 60) {
    const Json s = {{"provider", "openai"},
                    {"base_url", "http://127.0.0.1:" + port_ + "/v1"},
                    {"models", {{"chat", model}, {"audit", model + "-audit"}}},
                    {"api_key_env", "PLUMEO_TEST_KEY"},
                    {"timeout_seconds", timeout}};
    fs::create_directories(dir_.file("home/.config/plumeo"));
    put(dir_.file("home/.config/plumeo/assistant.json"), s.dump());
  }
  // The service logs one JSON object per request. Before the first request there may be no log,
  // which counts as no requests. Call it after the reply has come in, so that the request behind
  // it is logged.
  std::vector<Json> requests() const {
    std::vector<Json> out;
    std::istringstream in(fs::exists(dir_.file("service.log")) ? slurp(dir_.file("service.log")) : "");
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }
  // Sends and waits for the failure that answers it.
  Json failure_after(const std::string& d, const std::string& text) {
    // The position is taken before sending, so that a failure from an earlier message cannot
    // satisfy the wait.
    const size_t from = events_.size();
    EXPECT_EQ(ok("discussion_send", {{"id", d}, {"text", text}}), Json(nullptr));
    return events_.wait("turn", [](const Json& e) { return e["isError"] == true; }, from);
  }

  // The fixture owns the process and its three pipe ends. TearDown kills it, reaps it and closes
  // them.
  Child server_;
  std::string port_;
};

TEST_F(ServiceDiscussions, AChatStreamsFilesItsTurnsAndSendsTheKeyOnlyInItsHeader) {
  const std::string d = spawn(2);
  events_.wait("init");
  say(d, "你好");
  say(d, "again");
  std::string streamed;
  // Joined in order of arrival, the pieces of both answers must give exactly the two replies, with
  // nothing lost or sent twice.
  for (const Json& e : events_.of_kind("delta")) streamed += e["text"].get<std::string>();
  EXPECT_EQ(streamed, "You said: 你好You said: again");
  const Json f = file(d);
  ASSERT_EQ(f["turns"].size(), 4u);
  EXPECT_EQ(f["turns"][1]["text"], "You said: 你好");
  EXPECT_EQ(f["turns"][3]["role"], "assistant");

  const std::vector<Json> sent = requests();
  // One request per message. The second carries the whole conversation: the system prompt, the
  // first message, its answer and the new message, which makes the four counted below.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["path"], "/v1/chat/completions");
  EXPECT_EQ(sent[1]["authorization"], std::string("Bearer ") + kKey);
  const Json& body = sent[1]["body"];
  EXPECT_EQ(body["model"], "echo");
  EXPECT_EQ(body["stream"], true);
  ASSERT_EQ(body["messages"].size(), 4u);  // the system prompt and the conversation so far
  EXPECT_EQ(body["messages"][0]["role"], "system");
  EXPECT_NE(body["messages"][0]["content"].get<std::string>().find("\n\nMode: chat.\n\n"), std::string::npos);
  EXPECT_EQ(body["messages"][2], (Json{{"role", "assistant"}, {"content", "You said: 你好"}}));
  EXPECT_EQ(slurp(path_of(d)).find(kKey), std::string::npos);
  EXPECT_EQ(prompt_files(), 0u);  // the prompt travels in the request, never in a file
}

TEST_F(ServiceDiscussions, EachModeHasItsModelAndResearchIsToldItHasNoWebTools) {
  spawn(2, "audit");
  const std::string r = spawn(3, "research");
  // Waiting for a single "init" could be satisfied by the audit discussion alone, so both are
  // counted.
  events_.wait_count("init", 2);
  say(r, "find sources");
  // The audit discussion has not been spoken to: the one request is research's.
  const std::vector<Json> sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  // The settings name models for chat and audit only, so research falls back to the chat model,
  // "echo".
  EXPECT_EQ(sent[0]["body"]["model"], "echo");
  EXPECT_TRUE(sent[0]["body"]["messages"][0]["content"].get<std::string>().ends_with(discuss::kNoWebTools));
}

TEST_F(ServiceDiscussions, EveryFailureIsOneSentenceAndNeverTheAssistantsWords) {
  struct Case {
    const char* model;
    long timeout;
    const char* reason;
    const char* words;  // a part of the sentence
    size_t requests;    // retried only before the first word
  };
  // The last column counts requests. The 429 and 503 rows are tried three times in all, since
  // waiting may help; a refused key or a wrong address is not tried again. The model name is also
  // sent as the message text.
  const Case cases[] = {
      {"error-401", 60, "provider-key", "refused the API key (HTTP 401); check the key in the assistant settings: fake failure 401", 1},
      {"error-429", 60, "provider-busy", "(HTTP 429); try again in a moment: fake failure 429", 3},
      {"error-503", 60, "provider-down", "The model service failed (HTTP 503)", 3},
      {"error-404", 60, "provider-failed", "no such address or model (HTTP 404)", 1},
      {"drop", 60, "provider-dropped", "cut before the reply was complete", 1},
      {"stream-error", 60, "provider-failed", "stopped with an error: the model crashed mid-answer", 1},
      {"slow", 1, "provider-timeout", "did not answer in time", 1},
  };
  // The log grows over all rows, so each row is measured by difference. After the 401 row it holds
  // 1 request, after the 429 row 4, which gives 4 - 1 = 3.
  size_t before = 0;
  for (const Case& c : cases) {
    use_models(c.model, c.timeout);
    const std::string d = spawn(2);
    const size_t from = events_.size();
    EXPECT_EQ(ok("discussion_send", {{"id", d}, {"text", c.model}}), Json(nullptr));
    // The wait takes whatever turn this discussion reports, not just a failed one. An answer that
    // wrongly succeeds is then caught by the next check at once and not by a timeout.
    const Json e = events_.wait("turn", [&](const Json& t) { return t["id"] == d; }, from);
    EXPECT_EQ(e["isError"], true) << c.model;
    EXPECT_EQ(e["reason"], c.reason) << c.model;
    EXPECT_NE(e["text"].get<std::string>().find(c.words), std::string::npos) << c.model << ": " << e["text"];
    EXPECT_EQ(e["text"].get<std::string>().find(kKey), std::string::npos) << "the key shown: " << e["text"];
    EXPECT_EQ(requests().size() - before, c.requests) << c.model;
    before = requests().size();
    expect_only_the_writer_kept(d, {c.model});
    // Closing stops the discussion without a "closed" event, so the check above that there is none
    // still holds in the next round.
    ok("discussion_close", {{"id", d}});
  }
}

TEST_F(ServiceDiscussions, AFailureBeforeTheFirstWordIsRetriedAndTheRetriedAnswerKept) {
  use_models("flaky");
  const std::string d = spawn(2);
  say(d, "once more");
  // The first request failed and the second was answered. The failure must not surface: the first
  // "turn" event recorded is already the good answer.
  EXPECT_EQ(requests().size(), 2u);
  EXPECT_EQ(file(d)["turns"][1]["text"], "You said: once more");
  EXPECT_TRUE(events_.of_kind("turn")[0]["isError"] == false);
}

TEST_F(ServiceDiscussions, StoppingEndsAnAnswerInProgressAndKeepsNoneOfIt) {
  use_models("slow");
  const std::string d = spawn(2);
  EXPECT_EQ(ok("discussion_send", {{"id", d}, {"text", "take your time"}}), Json(nullptr));
  // The first piece shows that the answer has begun, so the close below really interrupts one.
  events_.wait("delta");
  const auto asked = std::chrono::steady_clock::now();
  ok("discussion_close", {{"id", d}});
  events_.wait("exit");
  // use_models allows 60 seconds of silence by default. An exit within 10 shows that the close
  // broke off the request and did not wait for that limit.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));  // not the minute of silence
  EXPECT_TRUE(events_.of_kind("turn").empty());
  expect_only_the_writer_kept(d, {"take your time"});
}

TEST_F(ServiceDiscussions, AResumeReplaysTheTranscriptAndClosingPromptsMakeTheSummary) {
  const std::string d = spawn(2);
  say(d, "first");
  ok("discussion_close", {{"id", d}});
  events_.wait("exit");
  ok("discussion_resume", {{"id", d}});
  // The service keeps no session: the replay is the transcript, told afresh.
  events_.wait_count("turn", 2);
  const Json replay = requests().back()["body"]["messages"];
  // The system prompt and a single user message that tells the earlier conversation, not one
  // message for each old turn.
  ASSERT_EQ(replay.size(), 2u);
  EXPECT_NE(replay[1]["content"].get<std::string>().find("first"), std::string::npos);
  ok("discussion_distill", {{"id", d}});
  const Json closed = events_.wait("closed");
  EXPECT_EQ(closed["state"], "distilled");
  const Json f = file(d);
  EXPECT_EQ(f["state"], "distilled");
  // The fake echoes what it is sent, so a summary that begins this way is the reply to the closing
  // prompt.
  EXPECT_TRUE(f["summary"].get<std::string>().starts_with("You said: ")) << f["summary"];
}

TEST_F(ServiceDiscussions, TheSettingsCommandsSaveTestAndNeverHandOutTheKey) {
  const Json got = ok("assistant_settings_get");
  // This field holds a status: "found", or the sentence that says why no key could be read, as
  // after the save below.
  EXPECT_EQ(got["key"], "found");
  EXPECT_EQ(got.dump().find(kKey), std::string::npos);
  Json s = got["settings"];
  EXPECT_EQ(ok("assistant_test", {{"settings", s}})["reply"], "You said: Reply with OK.");
  s["models"]["chat"] = "error-401";
  // The fake puts the key it received into its error message, and the key must be masked before
  // the sentence is shown. The header check that follows proves that the real key was sent.
  EXPECT_EQ(err("assistant_test", {{"settings", s}}),
            "The model service refused the API key (HTTP 401); check the key in the assistant settings: fake failure 401 "
            "for key [the key]");
  EXPECT_EQ(requests().back()["authorization"], std::string("Bearer ") + kKey);
  s["api_key_env"] = "PLUMEO_UNSET_KEY";
  // Settings whose key cannot be read yet are saved all the same. The reason comes back in place
  // of "found".
  EXPECT_EQ(ok("assistant_settings_set", {{"settings", s}})["key"],
            "the environment variable PLUMEO_UNSET_KEY that should hold the API key is not set");
  // The file was already there, written by use_models without regard to its mode, so saving has to
  // end with the private mode whatever it replaces.
  EXPECT_EQ(fs::status(dir_.file("home/.config/plumeo/assistant.json")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  s["base_url"] = "http://example.com/v1";
  EXPECT_EQ(err("assistant_settings_set", {{"settings", s}}), "the base URL must use https (plain http only to this machine)");
  EXPECT_EQ(ok("assistant_settings_get")["settings"]["api_key_env"], "PLUMEO_UNSET_KEY");  // the refused one left no trace
}

}  // namespace
}  // namespace plumeo
