// A real `plumeo serve` whose sidecar holds something that would block a
// writer: the writer's commands still answer, and quitting still keeps the
// words.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "serve_harness.h"
#include "testing.h"

namespace plumeo {
namespace {

using namespace std::chrono_literals;
using testing::Serve;
using testing::Stream;

// A command that must answer within `limit`; {"http": -1} when it does not.
nlohmann::json call_within(const Serve& s, std::chrono::seconds limit, const std::string& command,
                           const nlohmann::json& args) {
  httplib::Client c("127.0.0.1", s.port());
  c.set_read_timeout(limit);
  auto res = c.Post(("/ipc/" + command).c_str(), {{"Authorization", s.bearer()}}, args.dump(), "application/json");
  if (!res || res->status != 200) return {{"http", res ? res->status : -1}};
  return nlohmann::json::parse(res->body);
}

TEST(BlockingFiles, JournalReplacedByAFifo) {
  Serve s;
  Stream events(s);
  const std::string doc = s.dir().file("essay.md");
  testing::put(doc, "# Essay <!-- vx:" + testing::id(1) + " -->\n\n## A <!-- vx:" + testing::id(2) + " -->\n");
  const auto opened = call_within(s, 5s, "doc_open", {{"path", doc}});
  ASSERT_TRUE(opened.contains("ok")) << opened;
  const uint64_t epoch = opened["ok"]["epoch"];
  const std::string journal = s.dir().file("essay.vx/journal.jsonl");
  std::filesystem::remove(journal);
  ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);

  const auto renamed = call_within(
      s, 3s, "verb_apply",
      {{"verb", {{"kind", "rename"}, {"node", testing::id(2)}, {"title", "Renamed"}}}, {"epoch", epoch}});
  ASSERT_TRUE(renamed.contains("ok")) << renamed;
  const auto typed = call_within(s, 3s, "node_set_body",
                                 {{"id", testing::id(2)}, {"body", "words typed while the journal blocks\n"},
                                  {"epoch", epoch}});
  ASSERT_TRUE(typed.contains("ok")) << typed;
  // The failed appends surface to the page, and the other commands answer.
  const auto pending = call_within(s, 3s, "journal_append", {{"path", doc}, {"events", nlohmann::json::array()}});
  EXPECT_EQ(pending, (nlohmann::json{{"ok", "cannot open journal: not an ordinary file (a FIFO)"}}));
  EXPECT_EQ(call_within(s, 3s, "shell_app_version", nlohmann::json::object()), (nlohmann::json{{"ok", PLUMEO_VERSION}}));

  // Two signals: the final flush saves and ends the process within its 1.2 s.
  kill(s.pid(), SIGTERM);
  ASSERT_TRUE(events.wait_for("event: app-exiting\n"));
  kill(s.pid(), SIGTERM);
  EXPECT_EQ(s.wait_exit(3s), 0);
  const std::string saved = testing::slurp(doc);
  EXPECT_NE(saved.find("## Renamed"), std::string::npos) << saved;
  EXPECT_NE(saved.find("words typed while the journal blocks"), std::string::npos) << saved;
}

}  // namespace
}  // namespace plumeo
