// The fixture of the tests that run discussions through the command table,
// as the page calls them: a document open under a temporary HOME (and XDG
// folders), the assistant program installed where the locating rules look
// ($HOME/.local/bin), and a recorder of the "discussion-event"s. The program
// is tests/fake_claude/claude unless a test names another. After every test
// each child has been reaped.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "app/discussion_commands.h"
#include "app/material_commands.h"
#include "app/store_commands.h"
#include "discuss/files.h"
#include "discuss/process.h"
#include "testing.h"
#include "table_calls.h"

namespace plumeo::discuss_testing {

namespace fs = std::filesystem;
using testing::id;
using testing::put;
using testing::slurp;

constexpr auto kPatience = std::chrono::seconds(20);  // a loaded machine; never a measurement

class Recorder : public EventSink {
 public:
  void emit(const std::string& name, const nlohmann::ordered_json& payload) override {
    if (name != "discussion-event") return;
    std::lock_guard lock(mu_);
    events_.push_back(payload);
    cv_.notify_all();
  }
  // The first event (from `from` on) of the kind that satisfies `also`.
  Json wait(const std::string& kind, const std::function<bool(const Json&)>& also = {}, size_t from = 0) {
    std::unique_lock lock(mu_);
    Json found;
    const bool ok = cv_.wait_for(lock, kPatience, [&] {
      for (size_t i = from; i < events_.size(); ++i)
        if (events_[i]["kind"] == kind && (!also || also(events_[i]))) return found = events_[i], true;
      return false;
    });
    EXPECT_TRUE(ok) << "no " << kind << " event; saw " << Json(events_).dump();
    return found;
  }
  void wait_count(const std::string& kind, size_t n) {
    std::unique_lock lock(mu_);
    const auto count = [&] { return std::count_if(events_.begin(), events_.end(), [&](const Json& e) { return e["kind"] == kind; }); };
    EXPECT_TRUE(cv_.wait_for(lock, kPatience, [&] { return static_cast<size_t>(count()) >= n; })) << kind << " events: " << count();
  }
  std::vector<Json> of_kind(const std::string& kind) {
    std::lock_guard lock(mu_);
    std::vector<Json> out;
    for (const Json& e : events_)
      if (e["kind"] == kind) out.push_back(e);
    return out;
  }
  size_t size() {
    std::lock_guard lock(mu_);
    return events_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Json> events_;
};

inline std::string h(int level, int n, std::string_view title) {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) + " -->\n";
}

inline const std::string kDoc = h(1, 1, "Top") + h(2, 2, "Alpha") + "a body\n" + h(2, 3, "Beta") + "b body\n";

class Discussions : public ::testing::Test {
 protected:
  // The program the discussions run.
  virtual std::string program() const { return std::string(PLUMEO_TEST_DATA) + "/../fake_claude/claude"; }

  void SetUp() override {
    for (const char* name : {"HOME", "PATH", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      saved_[name] = std::getenv(name) ? std::getenv(name) : "";
    setenv("HOME", dir_.file("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.file("home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.file("home/.local/share").c_str(), 1);
    setenv("PATH", "/usr/bin:/bin", 1);  // no other claude than ours
    setenv("FAKE_CLAUDE_LOG", dir_.file("claude.log").c_str(), 1);
    fs::create_directories(dir_.file("home/.local/bin"));
    fs::create_symlink(program(), dir_.file("home/.local/bin/claude"));
    register_store_commands(table_, services_);
    register_discussion_commands(table_, services_);
    register_material_commands(table_, services_);
    put(doc_path(), kDoc);
    Result<Json> s = call("doc_open", {{"path", doc_path()}});
    ASSERT_TRUE(s) << s.error();
    epoch_ = (*s)["epoch"];
  }
  void TearDown() override {
    lifecycle_.kill_assistants();
    for (const char* name : {"FAKE_CLAUDE_LOG", "FAKE_CLAUDE_STDERR", "FAKE_CLAUDE_CRASH", "FAKE_CLAUDE_SLOW",
                             "FAKE_CLAUDE_GARBAGE", "FAKE_CLAUDE_LOGGED_OUT"})
      unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child process was not reaped";
    EXPECT_EQ(errno, ECHILD);
  }

  Result<Json> call(const std::string& name, Json args = Json::object()) { return table_.call(name, args); }
  Json ok(const std::string& name, Json args = Json::object()) { return testing::expect_ok(table_, name, std::move(args)); }
  std::string err(const std::string& name, Json args) { return testing::expect_err(table_, name, std::move(args)); }
  // Node 0 is the root.
  std::string spawn(int node, const std::string& mode = "chat") {
    const Json meta = ok("discussion_spawn", {{"anchor", node ? id(node) : "root"}, {"mode", mode}});
    EXPECT_EQ(meta["live"], true);
    return meta.value("id", "");
  }
  // Sends and waits for the reply to it.
  void say(const std::string& d, const std::string& text) {
    const size_t from = events_.size();
    EXPECT_EQ(ok("discussion_send", {{"id", d}, {"text", text}}), Json(nullptr));
    events_.wait("turn", [&](const Json& e) { return e["text"] == "You said: " + text; }, from);
  }
  Json file(const std::string& d) { return Json::parse(slurp(path_of(d))); }
  std::string path_of(const std::string& d) const { return folder() + "/" + d + ".json"; }
  std::string doc_path() const { return dir_.file("essay.md"); }
  std::string folder() const { return dir_.file("essay.vx/discussions"); }
  std::string journal() const { return slurp(dir_.file("essay.vx/journal.jsonl")); }
  // What the fake program recorded: its starts ("argv") and the messages it read ("user").
  std::vector<Json> claude_log(const char* key) const {
    std::vector<Json> out;
    std::istringstream in(slurp(dir_.file("claude.log")));
    for (std::string line; std::getline(in, line);)
      if (Json j = Json::parse(line); j.contains(key)) out.push_back(j[key]);
    return out;
  }
  // The system prompt the program was started with, read from its file.
  std::string prompt_of(size_t start) const { return claude_log("system_prompt").at(start); }
  // After replies that were the program's failures: the discussion is still
  // open, with no summary and no "closed" event, and holds the writer's lines only.
  void expect_only_the_writer_kept(const std::string& d, const std::vector<std::string>& said) {
    EXPECT_TRUE(events_.of_kind("closed").empty());
    const Json f = file(d);
    EXPECT_EQ(f["state"], "open");
    EXPECT_EQ(f["summary"], nullptr);
    EXPECT_EQ(f["sources"], Json::array());
    std::vector<std::string> kept;
    for (const Json& t : f["turns"]) kept.push_back(t["role"].get<std::string>() + ": " + t["text"].get<std::string>());
    std::vector<std::string> want;
    for (const std::string& s : said) want.push_back("user: " + s);
    EXPECT_EQ(kept, want);
    EXPECT_EQ(journal().find("discuss-distilled"), std::string::npos);
  }
  // Prompt files still in the discussions folder.
  size_t prompt_files() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder())) n += e.path().extension() == ".prompt";
    return n;
  }
  // A stored discussion written as another run left it.
  std::string stored(int anchor, std::optional<std::string> session, size_t turns, std::string state = "open") {
    discuss::DiscussionFile f{id(90 + static_cast<int>(stored_++)), id(anchor), "Beta", "chat", std::move(state),
                              "lanxin-v1", std::move(session), "2020-01-01T00:00:00Z", "2020-01-01T00:00:00Z",
                              std::nullopt, {}, std::nullopt, {}};
    for (size_t i = 0; i < turns; ++i) f.turns.push_back({i % 2 ? "assistant" : "user", "turn " + std::to_string(i), "t"});
    if (f.state != "open") f.closed_at = "2020-01-02T00:00:00Z";
    fs::create_directories(folder());
    put(path_of(f.id), discuss::serialize(f));
    return f.id;
  }

  testing::TempDir dir_;
  std::map<std::string, std::string> saved_;
  Recorder events_;
  AssetScope assets_;
  Lifecycle lifecycle_;
  Services services_{events_, assets_, lifecycle_};
  CommandTable table_;
  uint64_t epoch_ = 0;
  size_t stored_ = 0;
};

}  // namespace plumeo::discuss_testing
