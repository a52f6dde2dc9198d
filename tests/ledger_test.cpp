// The pending-inject ledger: the claim's row, its removal by this run only,
// the torn last line, and the rescue pass with its age and process rules.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <filesystem>

#include "api/ledger.h"
#include "api/rescue.h"
#include "api/shared.h"
#include "store/commands.h"
#include "testing.h"

namespace plumeo::api {
namespace {

using testing::put;
using testing::slurp;

// Each fixture test writes rows into a ledger file in its own temporary folder, acts on them
// through a Ledger or the rescue pass, and reads back what is left. Ages come from subtracting
// milliseconds from the wall clock. A run id is a process id, a dash and a number, so a row can
// belong to this run, to another run of the same live process, or to a process that has ended. Two
// tests stand outside the fixture: in one a second thread answers a claim as the window would, in
// the other a Janitor's passes are counted.
uint64_t now_ms() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// The id of a run whose process has ended.
std::string dead_run() {
  const pid_t pid = ::fork();
  // _exit leaves out the exit handlers and stream flushes that the child inherited; waiting for it
  // afterwards matters too, because an unreaped child still holds its process id.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return std::to_string(pid) + "-1";
}

// The subtraction is unsigned, so age_ms must not exceed the current time; 61'000 yields a row
// stamped 61 seconds ago.
std::string row(const std::string& run, const std::string& ticket, const std::string& text, uint64_t age_ms) {
  return Json{{"kind", "idea"}, {"run", run}, {"text", text}, {"ticket", ticket}, {"ts", now_ms() - age_ms}}.dump() +
         "\n";
}

class LedgerTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.file("pending-injects.jsonl"); }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const Json& r : read_pending_injects(path())) out.push_back(r.value("text", "?"));
    return out;
  }
  void open_doc() {
    put(dir_.file("essay.md"), "intro\n");
    Result<Json> s = store::doc_open(docs_, dir_.file("essay.md"));
    ASSERT_TRUE(s) << s.error();
  }
  bool in_file(const std::string& text) { return slurp(dir_.file("essay.md")).find(text) != std::string::npos; }

  // Stays ahead of ledger_, whose initialiser calls path() and so needs the folder to exist
  // already.
  testing::TempDir dir_;
  const std::string run_ = std::to_string(::getpid()) + "-42";
  Ledger ledger_{path(), run_};
  store::DocState docs_;
};

TEST_F(LedgerTest, ClaimRowInDeclaredOrderAfterATornLine) {
  put(path(), R"({"kind":"idea","run":"9-9","text":"old","ticket":"3","ts":1})");  // no final line feed
  // The new row must start on a line of its own: glued to the unfinished one, neither would parse
  // and the count of three would fail.
  ASSERT_TRUE(ledger_.record("7", Json{{"kind", "question"}, {"text", "new"}}));
  ASSERT_TRUE(ledger_.record("8", Json{{"source", "typed-self"}}));
  const std::string file = slurp(path());
  EXPECT_TRUE(file.ends_with("\n"));
  const std::vector<Json> rows = read_pending_injects(path());
  ASSERT_EQ(rows.size(), 3u) << file;
  EXPECT_EQ(rows[0]["text"], "old");
  const std::string line = rows[1].dump();
  EXPECT_TRUE(line.starts_with(R"({"kind":"question","run":")" + run_ + R"(","text":"new","ticket":"7","ts":)")) << line;
  EXPECT_EQ(rows[2]["kind"], "idea");
  EXPECT_EQ(rows[2]["text"], "");
}

TEST_F(LedgerTest, DoneRemovesOnlyThisRunsRowAndDeletesAnEmptyLedger) {
  // Ticket "0" stands under two runs, so matching by ticket alone would also take the row
  // "theirs".
  put(path(), row("9-9", "0", "theirs", 10) + "not json\n\n" + row(run_, "0", "mine", 10) + row(run_, "1", "next", 10));
  ledger_.remove("0");
  EXPECT_EQ(texts(), (std::vector<std::string>{"theirs", "next"}));
  EXPECT_EQ(slurp(path()).find("not json"), std::string::npos);  // a rewrite keeps parsed rows only
  ledger_.remove("5");
  EXPECT_EQ(texts().size(), 2u);
  Ledger theirs{path(), "9-9"};
  theirs.remove("0");
  ledger_.remove("1");
  EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(LedgerTest, RescueByAgeAndProcess) {
  open_doc();
  const std::string live_other = std::to_string(::getpid()) + "-7";  // a live process, another run
  // The ages sit on both sides of the limits: 59 s stays and 61 s goes for this run, while 1 s
  // stays and 601 s goes for another live run. A run without a process id goes even at age 0.
  put(path(), row(dead_run(), "1", "dead run, one second", 1000) + row(run_, "2", "own, fresh", 59'000) +
                  row(run_, "3", "own, over a minute", 61'000) + row(live_other, "4", "live other, fresh", 1000) +
                  row(live_other, "5", "live other, stale", 601'000) + row("abc", "6", "no pid", 0) +
                  row(dead_run(), "7", "", 1000));
  EXPECT_TRUE(flush_pending_injects(ledger_, docs_));
  EXPECT_EQ(texts(), (std::vector<std::string>{"own, fresh", "live other, fresh"}));
  for (const char* t : {"dead run, one second", "own, over a minute", "live other, stale", "no pid"})
    EXPECT_TRUE(in_file(t)) << t;
  EXPECT_FALSE(in_file("own, fresh"));
}

TEST_F(LedgerTest, RescueWithoutADocumentKeepsTheRowUntilAnOpen) {
  put(path(), row(dead_run(), "1", "waiting text", 1000));
  EXPECT_FALSE(flush_pending_injects(ledger_, docs_));
  EXPECT_EQ(texts(), std::vector<std::string>{"waiting text"});
  // The store flushes when a document is opened.
  docs_.hooks().flush_injections = [this] { return flush_pending_injects(ledger_, docs_); };
  open_doc();
  EXPECT_TRUE(in_file("waiting text"));
  EXPECT_FALSE(std::filesystem::exists(path()));
  // The text must be in the open document as well as in the file on disk.
  Result<Json> snap = store::doc_snapshot(docs_);
  ASSERT_TRUE(snap);
  EXPECT_NE(snap->dump().find("waiting text"), std::string::npos);
}

// The claim writes its row before the window may place the text; a failed
// write refuses the claim.
TEST(LedgerClaim, AClaimThatCannotBeRecordedIsRefused) {
  testing::TempDir dir;
  struct Sink : EventSink {
    void emit(const std::string&, const nlohmann::ordered_json& p) override {
      ticket = p["ticket"].get<std::string>();
      sent = true;
    }
    std::string ticket;
    // Set after ticket is written, so the window thread that sees true also sees the whole ticket.
    std::atomic<bool> sent{false};
  } sink;
  store::DocState docs;
  Ledger ledger{dir.file("missing/pending-injects.jsonl"), "1-1"};
  ApiShared shared{sink, docs, ledger, std::chrono::milliseconds(2000)};
  std::thread window([&] {
    while (!sink.sent) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(shared.claim(sink.ticket, true));
  });
  EXPECT_EQ(shared.deliver_to_window(Json{{"kind", "idea"}, {"text", "t"}}).error(), "the window could not place the text");
  window.join();
}

TEST(JanitorTest, RunsItsPassUntilStopped) {
  std::mutex mu;
  std::condition_variable cv;
  int passes = 0;
  Janitor janitor;
  janitor.start([&] {
    std::lock_guard guard(mu);
    ++passes;
    cv.notify_all();
  }, std::chrono::milliseconds(1));
  janitor.start([] { ADD_FAILURE() << "a second start runs nothing"; }, std::chrono::milliseconds(1));
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return passes >= 3; });
  // A pass needs mu to finish, so holding it across stop() could block both sides.
  lock.unlock();
  janitor.stop();
  const int seen = passes;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(passes, seen);
}

}  // namespace
}  // namespace plumeo::api
