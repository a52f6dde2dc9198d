// Where the prose came from, targets and `plumeo stats`: a small hand-made
// journal with broken lines, the commands through the command table, and the
// command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "app/cli_stats.h"
#include "app/find_commands.h"
#include "app/store_commands.h"
#include "stats/provenance.h"
#include "stats/targets.h"
#include "testing.h"

namespace plumeo {
namespace {

using testing::id;
using testing::put;
using testing::slurp;

// Days are local dates: the tests pin the zone, then give it back.
class UtcZone {
 public:
  // The old value is copied before setenv, which may invalidate the pointer getenv returned. tzset
  // makes the C library take up the new zone.
  UtcZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // A TZ that was not set is removed again, not set to an empty string, which would be a different
  // setting.
  ~UtcZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Milliseconds, kept as text because they are spliced into JSON lines. Both are noon UTC, two days
// apart, so the sample has two dates to keep separate.
constexpr const char* kMarch1 = "1772366400000";  // 2026-03-01T12:00:00Z
constexpr const char* kMarch3 = "1772539200000";  // 2026-03-03T12:00:00Z

std::string journal_text() {
  const std::string d1 = kMarch1, d3 = kMarch3;
  // Inserted text counts by code points: `你好 world` 8, `AI text` 7, `😀ab` 3, `结论` 2, `abc` 3,
  // `end` 3, and 5 from the capture's own `chars`, 31 in all. The distill line counts as distilled
  // although its src says typed-self, and deletions take nothing off. Three lines are unreadable:
  // the cut one, the garbage and the one whose changes is a string. The blank line is not among
  // them.
  return
      "{\"ev\":\"open\",\"node\":\"root\",\"ts\":" + d1 + "}\n"
      "{\"ev\":\"input\",\"src\":\"typed-self\",\"node\":\"n\",\"ts\":" + d1 +
      ",\"changes\":[{\"from\":0,\"to\":0,\"insert\":\"你好 world\"}],\"sel\":{\"anchor\":8,\"head\":8}}\n"
      "{\"ev\":\"paste\",\"src\":\"pasted-ai\",\"ts\":" + d1 + ",\"changes\":[{\"from\":8,\"to\":8,\"insert\":\"AI text\"}]}\n"
      "{\"ev\":\"input\",\"ts\":" + d1 + ",\"changes\":[\n"  // cut short by a crash
      "garbage that is not JSON\n"
      "{\"ev\":\"delete\",\"ts\":" + d1 + ",\"changes\":[{\"from\":0,\"to\":2,\"insert\":\"\"}]}\n"
      "{\"ev\":\"capture\",\"kind\":\"idea\",\"chars\":5,\"node\":\"c\",\"ts\":" + d3 + "}\n"
      "{\"ev\":\"paste\",\"src\":\"dictated-self\",\"ts\":" + d3 + ",\"changes\":[{\"insert\":\"😀ab\"}]}\n"
      "{\"ev\":\"input\",\"ts\":" + d3 + ",\"changes\":\"oops\"}\n"
      "\n"
      "{\"ev\":\"distill\",\"src\":\"typed-self\",\"discussionId\":\"x\",\"ts\":" + d3 + ",\"changes\":[{\"insert\":\"结论\"}]}\n"
      "{\"ev\":\"move\",\"ts\":" + d3 + ",\"changes\":[{\"from\":0,\"to\":3,\"insert\":\"\"},{\"from\":10,\"to\":10,\"insert\":\"abc\"}]}\n"
      "{\"ev\":\"input\",\"src\":\"typed-self\",\"ts\":" + d3 + ",\"changes\":[{\"insert\":\"end\"}]}";  // no final line feed
}

// The source map is compared whole, so an event that inserted nothing, such as the deletion, must
// not leave an entry of zero. typed-self is 8 on the first day and 3 on the second, 11 together.
void expect_sample(const Provenance& p) {
  EXPECT_EQ(p.total, 31u);
  EXPECT_EQ(p.skipped, 3u);
  const std::map<std::string, uint64_t> sources{{"captured", 5},  {"dictated-self", 3}, {"distilled", 2},
                                                {"moved-self", 3}, {"pasted-ai", 7},    {"typed-self", 11}};
  EXPECT_EQ(p.by_source, sources);
  ASSERT_EQ(p.by_day.size(), 2u);
  EXPECT_EQ(p.by_day.at("2026-03-01"), (std::map<std::string, uint64_t>{{"pasted-ai", 7}, {"typed-self", 8}}));
  EXPECT_EQ(p.by_day.at("2026-03-03").at("typed-self"), 3u);
}

TEST(Provenance, CountsInsertedCharactersPerSourceAndDaySkippingBrokenLines) {
  UtcZone utc;
  expect_sample(provenance_of(journal_text()));
}

TEST(Provenance, ReadsTheJournalBesideTheDocument) {
  UtcZone utc;
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  put(doc, "text\n");
  // No journal yet is a normal state: the result is a success with a total of 0, not an error.
  const Result<Provenance> none = read_provenance(doc);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->total, 0u);

  ASSERT_EQ(mkdir(dir.file("essay.vx").c_str(), 0777), 0);
  // A line over the reader's limit is skipped whole, and what follows still counts.
  const std::string huge = "{\"ev\":\"input\",\"changes\":[{\"insert\":\"" + std::string(5 << 20, 'x') + "\"}]}\n";
  // The oversized line comes first, so the sample after it shows that the reader finds the next
  // line's start. Skipped lines go from 3 to 4 and the total stays 31; counting the line would add
  // 5,242,880.
  put(dir.file("essay.vx/journal.jsonl"), huge + journal_text());
  const Result<Provenance> p = read_provenance(doc);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->skipped, 4u);
  EXPECT_EQ(p->total, 31u);
}

TEST(Provenance, RefusesAJournalThatIsNoOrdinaryFile) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  ASSERT_EQ(mkdir(dir.file("essay.vx").c_str(), 0777), 0);
  // A FIFO with no writer would block a plain open forever.
  ASSERT_EQ(mkfifo(dir.file("essay.vx/journal.jsonl").c_str(), 0600), 0);
  const Result<Provenance> p = read_provenance(doc);
  ASSERT_FALSE(p);
  EXPECT_TRUE(p.error().starts_with("cannot read journal: ")) << p.error();
}

// start_day returns whether it changed anything. The second call for 2026-03-01 leaves the start
// at 100 although the count is 250; a new date replaces it. The id `root` stands for the whole
// document, other ids for sections, and a target of 0 removes the entry.
TEST(Targets, TheDayStartsOnceAndTargetsComeAndGo) {
  Targets t;
  EXPECT_TRUE(start_day(t, "2026-03-01", 100));
  EXPECT_FALSE(start_day(t, "2026-03-01", 250));
  EXPECT_EQ(t.day_start, 100u);
  EXPECT_TRUE(start_day(t, "2026-03-02", 250));
  EXPECT_EQ(t.day_start, 250u);
  set_target(t, "root", 5000);
  set_target(t, id(1), 800);
  EXPECT_EQ(t.document, 5000u);
  EXPECT_EQ(t.sections.at(id(1)), 800u);
  set_target(t, "root", 0);
  set_target(t, id(1), 0);
  EXPECT_FALSE(t.document);
  EXPECT_TRUE(t.sections.empty());
}

class NoEvents : public EventSink {
 public:
  void emit(const std::string&, const nlohmann::ordered_json&) override {}
};

std::string h(int n, std::string_view title) {
  return "# " + std::string(title) + " <!-- vx:" + id(n) + " -->\n";
}

// Runs commands by name with a document already open. Member order counts: doc_ is built from
// dir_, and services_ takes events_, assets_ and lifecycle_, so these must be declared first.
class FindCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    register_store_commands(table_, services_);
    register_find_commands(table_, services_);
    put(doc_, "开头。\n" + h(1, "One") + "一二三 four five\n" + h(2, "Two") + "six 七\n");
    ASSERT_TRUE(table_.call("doc_open", {{"path", doc_}}));
  }
  // A failed command is recorded with its message and gives a null Json, so the test goes on to
  // the caller's own checks.
  Json ok(const std::string& name, Json args = Json::object()) {
    Result<Json> r = table_.call(name, args);
    EXPECT_TRUE(r) << name << ": " << r.error();
    return r ? *r : Json();
  }

  testing::TempDir dir_;
  std::string doc_ = dir_.file("essay.md");
  NoEvents events_;
  AssetScope assets_;
  Lifecycle lifecycle_;
  Services services_{events_, assets_, lifecycle_};
  CommandTable table_;
};

// Case is ignored, and offsets count characters within the body, not bytes: `一二三 four ` is 9
// characters, though 15 bytes, and `five` ends at 13.
TEST_F(FindCommands, SearchAnswersTheIssuesShape) {
  const Json r = ok("doc_search", {{"query", "FIVE"}});
  EXPECT_EQ(r["total"], 1);
  ASSERT_EQ(r["matches"].size(), 1u);
  const Json& m = r["matches"][0];
  EXPECT_EQ(m["node"], id(1));
  EXPECT_EQ(m["field"], "body");
  EXPECT_EQ(m["from"], 9);
  EXPECT_EQ(m["to"], 13);
  EXPECT_EQ(m["snippet"], "一二三 four five");
  EXPECT_EQ(table_.call("doc_search", {{"query", 5}}).error(), "invalid type: integer `5`, expected a string");
}

TEST_F(FindCommands, TargetsAreKeptBesideTheDocumentAndTodayStartsAtTheFirstOpen) {
  Json t = ok("doc_targets");
  // 开头 (2) + 一二三 four five (5) + six 七 (2): titles are not counted
  EXPECT_EQ(t["today"]["start"], 9);
  EXPECT_TRUE(t["document"].is_null());
  t = ok("doc_target_set", {{"node", "root"}, {"target", 3000u}});
  EXPECT_EQ(t["document"], 3000);
  t = ok("doc_target_set", {{"node", id(2)}, {"target", 200u}});
  EXPECT_EQ(t["sections"][id(2)], 200);
  EXPECT_EQ(table_.call("doc_target_set", {{"node", "nope"}, {"target", 1u}}).error(), "unknown node nope");

  // A later open the same day keeps the day's start although the text grew.
  ASSERT_TRUE(table_.call("node_set_body", {{"id", id(2)}, {"body", "six 七 八 九\n"}}));
  // The second section now counts 4 instead of 2, so a fresh start would be 2 + 5 + 4 = 11.
  t = ok("doc_targets");
  EXPECT_EQ(t["today"]["start"], 9);
  EXPECT_EQ(t["document"], 3000);
  EXPECT_EQ(slurp(doc_).find("3000"), std::string::npos);
  const nlohmann::json stored = nlohmann::json::parse(slurp(dir_.file("essay.vx/targets.json")));
  EXPECT_EQ(stored["document"], 3000);
  EXPECT_EQ(stored["sections"][id(2)], 200);
}

// The file cannot be read as targets, so setting one fails and the bytes stay as they were;
// writing a fresh file would destroy whatever was there.
TEST_F(FindCommands, ATargetsFileThatIsNotOursIsRefusedNotOverwritten) {
  put(dir_.file("essay.vx/targets.json"), "not json");
  EXPECT_FALSE(table_.call("doc_target_set", {{"node", "root"}, {"target", 10u}}));
  EXPECT_EQ(slurp(dir_.file("essay.vx/targets.json")), "not json");
}

TEST_F(FindCommands, ProvenanceReadsTheOpenDocumentsJournal) {
  UtcZone utc;
  put(dir_.file("essay.vx/journal.jsonl"), journal_text());
  const Json p = ok("doc_provenance");
  EXPECT_EQ(p["total"], 31);
  EXPECT_EQ(p["skipped"], 3);
  EXPECT_EQ(p["bySource"]["typed-self"], 11);
  // The per-day counts are an array here, with the earlier date first; its total of 15 is 8 typed
  // and 7 pasted.
  ASSERT_EQ(p["byDay"].size(), 2u);
  EXPECT_EQ(p["byDay"][0]["date"], "2026-03-01");
  EXPECT_EQ(p["byDay"][0]["total"], 15);
}

struct CliRun {
  int code;
  std::string out, err;
};

// The pointers in argv point into the strings of args, so they are taken after the insert, which
// may move the strings, and args must outlive the call.
CliRun stats(std::vector<std::string> args) {
  args.insert(args.begin(), {"plumeo", "stats"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  const int code = stats_main(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

TEST(StatsCli, PrintsCountsPerTopSectionAndProvenance) {
  UtcZone utc;
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  put(doc, h(1, "One") + "一二三\n" + h(2, "Two") + "four five\n");
  ASSERT_EQ(mkdir(dir.file("essay.vx").c_str(), 0777), 0);
  put(dir.file("essay.vx/journal.jsonl"), journal_text());
  const CliRun text = stats({doc});
  EXPECT_EQ(text.code, 0) << text.err;
  // 11 of 31 characters is 35.48 %, printed with one decimal as 35.5. The main line is the sum of
  // the two sections here, 3 + 2.
  for (const char* line : {"  main line: 5\n", "  One: 3\n", "  Two: 2\n", "  typed-self: 11 (35.5%)\n",
                           "Journal lines skipped (unreadable): 3\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << " in\n" << text.out;

  const CliRun json = stats({doc, "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["mainLine"], 5);
  EXPECT_EQ(j["sections"][1]["title"], "Two");
  EXPECT_EQ(j["provenance"]["bySource"]["pasted-ai"], 7);

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Exit code 2 is for a wrong command line, 1 for a file that cannot be read. Messages are
  // matched by their start, so the last one may go on after the path.
  const Case cases[] = {
      {{}, 2, "plumeo stats: FILE is missing\n"},
      {{doc, "--bogus"}, 2, "plumeo stats: unknown option --bogus\n"},
      {{doc, doc}, 2, "plumeo stats: one FILE only\n"},
      {{dir.file("missing.md")}, 1, "plumeo stats: cannot read " + dir.file("missing.md")},
  };
  for (const Case& c : cases) {
    const CliRun r = stats(c.args);
    EXPECT_EQ(r.code, c.code) << c.err;
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }
}

}  // namespace
}  // namespace plumeo
