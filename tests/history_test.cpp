// The history of saved versions: recorded by every save, each text stored
// once, findable after merges, splits and purges, intact after a torn write
// or a kill in the middle of a save, and thinned by age.
#include "store/history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/history_commands.h"
#include "app/store_commands.h"
#include "parse.h"
#include "store/commands.h"
#include "store/external.h"
#include "store/internal.h"
#include "testing.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;
using testing::id;

// heading(2, "A", 2) gives a second-level heading titled A whose marker holds id(2). The tests
// then address sections by that number.
std::string heading(int level, std::string_view title, int n) {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) + " -->\n";
}

// Essay is number 1 and its children A, B and C are 2, 3 and 4. The text is also compared byte for
// byte with what the history gives back, so opening and saving must not need to reformat it.
const std::string kBook = heading(1, "Essay", 1) + "intro\n" + heading(2, "A", 2) + "alpha\n" + heading(2, "B", 3) +
                          "beta\n" + heading(2, "C", 4) + "gamma\n";

// Each test starts with kBook open and goes on through edit and save. The assertions inside these
// helpers leave only the helper, so a test carries on after one fails.
class History : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::put(path_, kBook);
    Result<Json> opened = doc_open(state_, path_);
    ASSERT_TRUE(opened) << opened.error();
    // Kept from the open because doc_save and doc_close take it to tell which opening they are
    // meant for.
    epoch_ = (*opened)["epoch"];
  }
  void edit(int n, const std::string& body) {
    Result<Json> set = node_set_body(state_, id(n), body, std::nullopt);
    ASSERT_TRUE(set) << set.error();
    save();
  }
  void save() {
    // Versions a millisecond apart, so that each has its own time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Result<Json> saved = doc_save(state_, false, epoch_);
    ASSERT_TRUE(saved) << saved.error();
  }
  // Newest first: front() is the latest save and back() the text as opened. A failed lookup is
  // reported here and gives an empty list.
  std::vector<history::Version> versions(int n) {
    Result<std::vector<history::Version>> v = history::versions(path_, id(n));
    EXPECT_TRUE(v) << v.error();
    return v ? *v : std::vector<history::Version>{};
  }
  // A version carries only a digest; the text is fetched by it, which lets several versions share
  // one stored text.
  std::string body_of(int n, const history::Version& v) {
    Result<history::SectionText> got = history::get(path_, id(n), v.digest);
    EXPECT_TRUE(got) << got.error();
    return got ? got->body : "";
  }
  std::string texts() const { return dir_.file("book.vx/history/texts"); }

  testing::TempDir dir_;
  std::string path_ = dir_.file("book.md");
  DocState state_;
  uint64_t epoch_ = 0;
};

TEST_F(History, EverySaveIsKeptAndEachTextOnce) {
  std::vector<std::pair<int64_t, std::string>> disk;  // what the file held after each save
  for (const char* body : {"one\n", "two\n", "three\n"}) {
    edit(2, body);
    // Pairs the time of the version just saved with the exact bytes of the file, for the
    // comparison with document_at below.
    disk.emplace_back(versions(2).front().at, testing::slurp(path_));
  }
  const std::vector<history::Version> a = versions(2);
  ASSERT_EQ(a.size(), 4u);  // the text as opened, then each save's
  EXPECT_EQ(body_of(2, a[0]), "three\n");
  // Indexes run back in time: 0 is three, 1 is two, 2 is one and 3 is the opening alpha.
  EXPECT_EQ(body_of(2, a[2]), "one\n");
  EXPECT_EQ(body_of(2, a[3]), "alpha\n");
  EXPECT_EQ(a[0].title, "A");
  // The text is "two" and its newline, so the newline counts as a character.
  EXPECT_EQ(a[1].chars, 4u);
  EXPECT_EQ(a[0].name, std::nullopt);
  EXPECT_EQ(versions(3).size(), 1u);  // untouched sections are recorded once

  // Going back to an earlier text adds a version and no text.
  const auto size = fs::file_size(texts());
  edit(2, "one\n");
  EXPECT_EQ(versions(2).size(), 5u);
  EXPECT_EQ(fs::file_size(texts()), size);

  for (const auto& [at, text] : disk) {
    Result<std::string> then = history::document_at(path_, at);
    ASSERT_TRUE(then) << then.error();
    // Only A changed between these saves, so document_at must combine A's version of that time
    // with the earlier records of the other sections to give back the whole file.
    EXPECT_EQ(*then, text);
  }
  // One millisecond before the oldest version there is nothing to rebuild from, and the answer is
  // an error rather than an empty document.
  EXPECT_EQ(history::document_at(path_, a.back().at - 1).error(), "no saved version at or before that time");
  EXPECT_EQ(history::get(path_, id(2), std::string(64, '0')).error(), "no such version of " + id(2) + ": " +
                                                                          std::string(64, '0'));
}

TEST_F(History, PrivateDocumentKeepsItsHistoryPrivate) {
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  // Clears whatever was made under the earlier mode, so the save below has to create the history
  // folder and take its privacy from the document's present mode.
  fs::remove_all(dir_.file("book.vx"));
  edit(2, "secret\n");
  // The folder needs the execute bit to be entered, hence 0700 for it and 0600 for the file of
  // texts.
  EXPECT_EQ(fs::status(dir_.file("book.vx/history")).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(texts()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(History, MergeSplitAndPurgeLeaveOlderVersionsFindable) {
  edit(3, "beta, edited\n");
  edit(4, "gamma, edited\n");
  // B merges into A; A splits by a heading typed into its body; C is purged.
  Result<Json> merged = verb_apply(state_, Verb{VerbKind::Merge, id(2), "", ""}, std::nullopt);
  ASSERT_TRUE(merged) << merged.error();
  save();
  // The heading typed into the body becomes a section of its own, and A keeps only the text before
  // it.
  ASSERT_TRUE(node_set_body(state_, id(2), "alpha\n\n## A2\nsecond half\n", std::nullopt));
  save();
  Result<Json> buried = node_graveyard(state_, id(4), std::nullopt);
  ASSERT_TRUE(buried) << buried.error();
  Result<Json> purged = verb_apply(state_, Verb{VerbKind::Delete, id(4), "", ""}, std::nullopt);
  ASSERT_TRUE(purged) << purged.error();
  save();
  // C's id is gone from the open document, so what is found for it below can come only from the
  // history.
  ASSERT_EQ(doc_snapshot(state_)->dump().find(id(4)), std::string::npos);

  // B's two texts belong to an id that was merged away, C's to one that was purged, and A's to one
  // whose body has since been merged and split.
  const struct {
    int node;
    std::string body;
  } kept[] = {{3, "beta, edited\n"}, {3, "beta\n"}, {4, "gamma, edited\n"}, {2, "alpha\n"}};
  for (const auto& k : kept) {
    bool found = false;
    for (const history::Version& v : versions(k.node)) found = found || body_of(k.node, v) == k.body;
    EXPECT_TRUE(found) << id(k.node) << " lost " << k.body;
  }
  // The document as it stood before the purge still holds C.
  const int64_t before_purge = versions(4).front().at;
  Result<std::string> then = history::document_at(path_, before_purge);
  ASSERT_TRUE(then) << then.error();
  EXPECT_NE(then->find("gamma, edited"), std::string::npos);
}

TEST_F(History, ReloadKeepsTheDiscardedVersion) {
  edit(2, "saved\n");
  ASSERT_TRUE(node_set_body(state_, id(2), "typed, never saved\n", std::nullopt));
  ASSERT_TRUE(doc_reload(state_, false));
  // This text existed only in memory, so the reload must record it before it replaces the tree
  // with the file's content.
  EXPECT_EQ(body_of(2, versions(2).front()), "typed, never saved\n");
}

TEST_F(History, TornLastRecordsAreIgnored) {
  edit(2, "kept\n");
  const auto good = fs::file_size(texts());
  {
    // The record's header promises 100 bytes and only 9 follow, as when a process dies partway
    // through an append.
    std::ofstream(texts(), std::ios::app) << "\n@" << std::string(64, 'a') << " 100\nonly part";
    // A line of JSON cut off in the middle, with neither its closing brackets nor a newline.
    std::ofstream(dir_.file("book.vx/history/versions.jsonl"), std::ios::app) << "{\"at\": 12, \"set\": [[";
  }
  // Reading the versions is enough to trigger the repair: nothing else runs between the tear and
  // the size check below.
  ASSERT_EQ(versions(2).size(), 2u);
  EXPECT_EQ(fs::file_size(texts()), good);  // the torn tail is cut, so the next text lands whole
  // Had the torn tail stayed, this text would land inside the 100 bytes its header claims, and
  // neither record could be read properly.
  edit(2, "after the tear\n");
  const std::vector<history::Version> v = versions(2);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(body_of(2, v[0]), "after the tear\n");
  EXPECT_EQ(body_of(2, v[1]), "kept\n");
}

// Another process saves in a loop and is killed at a random moment, over
// and over: every version recorded before stays complete and readable.
TEST_F(History, KillDuringSavesNeverLosesOlderHistory) {
  // The child processes open the same document, so this process lets go of it first and from here
  // on only reads the history.
  ASSERT_TRUE(doc_close(state_, epoch_));
  size_t known = 0;
  for (int round = 0; round < 12; ++round) {
    int saved[2];
    ASSERT_EQ(pipe(saved), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(saved[0]);
      // A fresh state, so that the child opens the document itself as a new process would.
      DocState mine;
      Result<Json> opened = doc_open(mine, path_);
      if (!opened) _exit(2);
      const uint64_t epoch = (*opened)["epoch"];
      for (int i = 0;; ++i) {
        // The round and save numbers make each body a new text. The padding cycles from 0 to 24000
        // characters, so that kills fall into writes of different sizes, and the edits rotate
        // through A, B and C.
        const std::string body = "round " + std::to_string(round) + " save " + std::to_string(i) + "\n" +
                                 std::string(static_cast<size_t>(i % 7) * 4000, 'x') + "\n";
        if (!node_set_body(mine, id(2 + i % 3), body, std::nullopt) || !doc_save(mine, false, epoch)) _exit(3);
        // One byte tells the parent that the first save is complete, so each round adds at least
        // one version before the kill.
        if (i == 0 && write(saved[1], "s", 1) != 1) _exit(4);
      }
    }
    // With its own copy of the write end closed, the read below returns 0 if the child dies early,
    // instead of waiting forever.
    close(saved[1]);
    char byte;
    // Killed after its first save, somewhere in one of the next few.
    ASSERT_EQ(read(saved[0], &byte, 1), 1);
    close(saved[0]);
    // Spreads the kills over 0 to 15 milliseconds in a repeatable way: the first rounds wait 0,
    // 7919, 838 and 8757 microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds((round * 7919) % 15000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that left through _exit with 2, 3 or 4 was not ended by the signal, so its own
    // failure shows up here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself: " << status;
    size_t now = 0;
    for (int n : {1, 2, 3, 4})
      for (const history::Version& v : versions(n)) {
        ++now;
        ASSERT_TRUE(history::get(path_, id(n), v.digest)) << "round " << round;
        ASSERT_TRUE(history::document_at(path_, v.at)) << "round " << round;
      }
    // The count over all four sections may grow from round to round but must not shrink, as it
    // would if a damaged tail took older records with it.
    EXPECT_GE(now, known) << "round " << round;
    known = now;
  }
  EXPECT_GT(known, 12u);
}

TEST(HistoryThinning, KeepsRecentAllAndOlderByBucket) {
  constexpr int64_t m = 60 * 1000, h = 60 * m, d = 24 * h;
  // A whole number of days, so the bucket edges are easy to work out. In the second row, ages of
  // 3h02 and 3h01 fall at minutes 58 and 59 of one ten-minute bucket, where the newer stays; 2h59
  // falls at minute 1, in the next bucket.
  const int64_t now = 400 * d;
  const struct {
    std::vector<int64_t> ages;  // oldest first
    std::vector<bool> keep;
  } cases[] = {
      {{50 * m, 10 * m, 1}, {true, true, true}},                          // the last hour whole
      {{3 * h + 2 * m, 3 * h + m, 2 * h + 59 * m, 1}, {false, true, true, true}},  // one per 10 minutes for a day
      {{5 * d + 30 * m, 5 * d + 20 * m, 5 * d - 40 * m, 1}, {false, true, true, true}},  // per hour
      {{60 * d + 2 * h, 60 * d + h, 58 * d, 1}, {false, true, true, true}},            // per day
      {{90 * d, 90 * d - 1}, {false, true}},  // the newest whatever its age
  };
  for (const auto& c : cases) {
    std::vector<int64_t> times;
    // The ages run from oldest to newest, so the times come out ascending, and each answer stands
    // at the same index as its time.
    for (int64_t age : c.ages) times.push_back(now - age);
    EXPECT_EQ(history::thinning_keeps(times, now), c.keep) << ::testing::PrintToString(c.ages);
  }
}

TEST(HistoryThinning, FoldsDroppedRecordsAndKeepsNamedVersions) {
  testing::TempDir dir;
  const std::string path = dir.file("t.md");
  testing::put(path, "");
  constexpr int64_t day = 24 * 60 * 60 * 1000;
  const int64_t now = 1000 * day;
  std::string last;
  for (int i = 0; i < 6; ++i) {
    // Only the second heading and its body change. T stays the same in all six versions.
    last = heading(1, "T", 1) + heading(2, "S" + std::to_string(i), 2) + "v" + std::to_string(i) + "\n";
    const Doc doc = parse_inner(last, "t", false);
    // Six versions within one day, a month ago: one survives, and the named.
    ASSERT_TRUE(history::record(path, doc, walk_order(doc), "save", now - 40 * day + i * 1000).ok());
  }
  const std::vector<history::Version> all = *history::versions(path, id(2));
  ASSERT_EQ(all.size(), 6u);
  // The list is newest first, so index 3 of six is the version with body v2, in the middle of the
  // run, where thinning would otherwise drop it.
  ASSERT_TRUE(history::name(path, id(2), all[3].digest, "draft two"));
  EXPECT_FALSE(history::name(path, id(2), std::string(64, 'f'), "x"));
  ASSERT_TRUE(history::thin(path, now).ok());
  const std::vector<history::Version> kept = *history::versions(path, id(2));
  // What remains is v5, the newest of its bucket, and the named v2.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].digest, all[0].digest);
  EXPECT_EQ(kept[1].name, "draft two");
  EXPECT_EQ(kept[0].title, "S5");
  // T never changed, so it was recorded with the first version, which is now dropped. The whole
  // text comes back only if that record was folded into one that was kept.
  EXPECT_EQ(*history::document_at(path, now), last);
}

class Silent : public EventSink {
 public:
  void emit(const std::string&, const nlohmann::ordered_json&) override {}
};

// The four commands through the command table, as the page calls them.
TEST(HistoryCommands, AnswerTheirShapesAndRefuseClearly) {
  testing::TempDir dir;
  const std::string path = dir.file("essay.md");
  testing::put(path, kBook);
  Silent events;
  AssetScope assets;
  Lifecycle lifecycle;
  Services services{events, assets, lifecycle};
  CommandTable table;
  // Both sets go into one table because the history commands answer for the document that
  // doc_open, a store command, has opened.
  register_store_commands(table, services);
  register_history_commands(table, services);
  // Called before any document is open, to see the refusal for that case.
  Result<Json> closed = table.call("node_history", {{"id", id(2)}});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "no document open");
  Result<Json> opened = table.call("doc_open", {{"path", path}});
  ASSERT_TRUE(opened) << opened.error();
  const uint64_t epoch = (*opened)["epoch"];
  ASSERT_TRUE(table.call("node_set_body", {{"id", id(2)}, {"body", "changed\n"}}));
  ASSERT_TRUE(table.call("doc_save", {{"epoch", epoch}}));
  // Reports a failed command by name and returns null JSON, so the comparisons that follow fail as
  // well instead of reading an error as a value.
  auto ok = [&](const char* name, const Json& args) {
    Result<Json> r = table.call(name, args);
    EXPECT_TRUE(r) << name << ": " << r.error();
    return r ? *r : Json();
  };

  const Json versions = ok("node_history", {{"id", id(2)}});
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0]["chars"], 8);
  EXPECT_EQ(versions[0]["title"], "A");
  EXPECT_TRUE(versions[0]["name"].is_null());
  // The older of the two versions, which is the text as opened. Its digest is used for the fetch,
  // the naming and one of the refusals below.
  const std::string first = versions[1]["digest"];
  EXPECT_EQ(ok("node_history_get", {{"id", id(2)}, {"digest", first}}),
            (Json{{"title", "A"}, {"body", "alpha\n"}}));
  ASSERT_TRUE(table.call("history_name", {{"id", id(2)}, {"digest", first}, {"name", "原稿"}}));
  EXPECT_EQ(ok("node_history", {{"id", id(2)}})[1]["name"], "原稿");
  const Json at = ok("doc_history_at", {{"at", versions[1]["at"].get<uint64_t>()}});
  // The whole document as opened, byte for byte, although the file has been saved with other text
  // since and a section has been given a name.
  EXPECT_EQ(at, kBook);
  // The saves, newest first: the edit's one section, then the four as opened
  // (one of them now named).
  const Json saves = ok("doc_history_list", Json::object());
  EXPECT_EQ(saves, (Json::array({{{"at", versions[0]["at"]}, {"sections", 1}, {"name", nullptr}},
                                 {{"at", versions[1]["at"]}, {"sections", 4}, {"name", "原稿"}}})));

  // The last row pairs a digest that exists with another section's id: a digest is accepted only
  // together with the section it was recorded for.
  const struct {
    const char* name;
    Json args;
    std::string error;
  } refusals[] = {
      {"node_history", Json::object(), "missing field `id`"},
      {"doc_history_at", Json::object(), "missing field `at`"},
      {"doc_history_at", {{"at", uint64_t{0}}}, "no saved version at or before that time"},
      {"node_history_get", {{"id", id(2)}, {"digest", "00"}}, "no such version of " + id(2) + ": 00"},
      {"history_name", {{"id", id(9)}, {"digest", first}, {"name", "x"}}, "no such version of " + id(9) + ": " + first},
  };
  for (const auto& c : refusals) {
    Result<Json> r = table.call(c.name, c.args);
    ASSERT_FALSE(r) << c.name << " answered " << r->dump();
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace plumeo::store
