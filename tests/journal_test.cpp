/*
 * Exercises the append-only event journal beside a document, and the helper that replaces a whole
 * file, on real files in temporary folders. append hands its failure back in its result, while
 * append_soft leaves it in a slot shared between documents, which the next journal_append or
 * take_last_error empties. Tests that look at that slot therefore drain it first. journal_append
 * also checks the shape of its events, which append does not. A DeferAppends scope holds soft
 * appends back, so their files and errors appear after the outermost scope has ended.
 */
#include "journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "testing.h"

namespace plumeo {
namespace {

// A file that cannot be opened yields an empty list, because the first getline fails, so callers
// see a wrong count and no exception.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Only the last extension is cut, so my.essay.md keeps the stem my.essay. A path without a usable
// file name has no sidecar and falls back to "untitled". The byte 0xff is not valid UTF-8: the
// folder path keeps it raw, while the stem carries the replacement character EF BF BD in its
// place.
TEST(Journal, SidecarFolderAndStem) {
  struct Case {
    std::string path;
    std::optional<std::string> sidecar;
    std::string stem;
  } cases[] = {
      {"/a/b/essay.md", "/a/b/essay.vx", "essay"},
      {"/a/b/notes", "/a/b/notes.vx", "notes"},
      {"/a/b/my.essay.md", "/a/b/my.essay.vx", "my.essay"},
      {"essay.md", "essay.vx", "essay"},
      {"/", std::nullopt, "untitled"},
      {"/a/..", std::nullopt, "untitled"},
      {"/a/b/\xff.md", "/a/b/\xff.vx", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sidecar_dir(c.path), c.sidecar) << c.path;
    EXPECT_EQ(stem_of(c.path), c.stem) << c.path;
  }
}

TEST(Journal, EventKeysSortAndExtraWins) {
  nlohmann::json e = event("verb", "N1", {{"verb", "add"}});
  const std::string line = e.dump();
  // Position 0 means the line starts with this text. nlohmann::json sorts its keys, so ev, node
  // and ts come first and the extra key verb lands behind them.
  EXPECT_EQ(line.find("{\"ev\":\"verb\",\"node\":\"N1\",\"ts\":"), 0u) << line;
  EXPECT_NE(line.find(",\"verb\":\"add\"}"), std::string::npos) << line;
  EXPECT_GT(e["ts"].get<uint64_t>(), 1700000000000ull);
  // An extra field replaces a standard one of the same name: "root" gives way to "other".
  EXPECT_EQ(event("x", "root", {{"node", "other"}})["node"], "other");
}

TEST(Journal, AppendCreatesFolderAndWritesLines) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  EXPECT_TRUE(append(doc, {}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("essay.vx")));  // an empty list creates nothing

  // append takes any JSON value, even the bare 5, and writes one line for each. Key order is
  // sorted here too, so a comes out before b although it was given second.
  EXPECT_TRUE(append(doc, {event("open", "root"), nlohmann::json{{"b", 1}, {"a", "中文"}}, 5}));
  const auto lines = lines_of(dir.file("essay.vx/journal.jsonl"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], R"({"a":"中文","b":1})");
  EXPECT_EQ(lines[2], "5");
}

TEST(Journal, ConcurrentAppendsNeverInterleave) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  const std::string padding(300, 'x');  // long lines make torn writes visible
  auto writer = [&](int who) {
    // The result is dropped in the thread; a failed append shows up below as a missing line, since
    // two writers of 1000 records must leave exactly 2000.
    for (int i = 0; i < 1000; ++i) (void)append(doc, {event("t", "root", {{"who", who}, {"i", i}, {"pad", padding}})});
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  const auto lines = lines_of(dir.file("essay.vx/journal.jsonl"));
  ASSERT_EQ(lines.size(), 2000u);
  for (const std::string& l : lines) ASSERT_TRUE(nlohmann::json::accept(l)) << l;
}

TEST(Journal, Failures) {
  testing::TempDir dir;
  // The list must hold something, because an empty one succeeds without creating anything.
  EXPECT_EQ(append("/", {1}).error(), "document has no parent directory");
  std::ofstream(dir.file("blocked.vx")) << "a file where the folder should be";
  const Status blocked = append(dir.file("blocked.md"), {1});
  ASSERT_FALSE(blocked);
  // rfind with position 0 tests for a prefix, which leaves the rest of the message free to vary
  // with the system.
  EXPECT_EQ(blocked.error().rfind("cannot create sidecar dir: ", 0), 0u) << blocked.error();
  // The sidecar folder exists this time and a directory takes the journal's own name, so the
  // failure comes one step later, at the open.
  std::filesystem::create_directories(dir.file("held.vx/journal.jsonl"));
  const Status held = append(dir.file("held.md"), {1});
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().rfind("cannot open journal: ", 0), 0u) << held.error();
}

// A soft failure surfaces once, through the next journal_append.
TEST(Journal, SoftFailureIsReportedOnce) {
  testing::TempDir dir;
  // Drains whatever an earlier test in this process may have left in the slot; otherwise the null
  // check below could fail.
  take_last_error();
  append_soft(dir.file("ok.md"), event("open", "root"));
  EXPECT_EQ(*journal_append(dir.file("ok.md"), {}), nullptr);

  std::ofstream(dir.file("bad.vx")) << "";
  append_soft(dir.file("bad.md"), event("verb", "root"));
  // The append to ok.md succeeds, yet its value is the error string left by bad.md. The call after
  // it gets null again, because reading the error removed it.
  const auto first = journal_append(dir.file("ok.md"), {});
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first->is_string());
  EXPECT_EQ(first->get<std::string>().rfind("cannot create sidecar dir: ", 0), 0u);
  EXPECT_EQ(*journal_append(dir.file("ok.md"), {}), nullptr);

  // A failure of the call's own append comes back as its error, not as a string inside a
  // successful answer.
  const auto failed = journal_append(dir.file("bad.md"), {event("input", "root")});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("cannot create sidecar dir: ", 0), 0u);
}

// Ledger events are objects at most three levels deep; anything else is
// refused whole, before a byte is written (a deep one once overflowed the
// stack in the writer).
TEST(Journal, AppendTakesOnlyFlatEventObjects) {
  testing::TempDir dir;
  std::string deep = "1";
  for (int i = 0; i < 100; ++i) deep = "[" + deep + "]";
  struct Case {
    const char* what;
    nlohmann::json event;
    bool taken;
  };
  // Depth counts the event object itself: in the first case the event is level 1, the changes
  // array 2 and each change 3, which is still taken. Putting an array in insert makes a fourth
  // level and is refused.
  const Case cases[] = {
      {"input event", R"({"ev":"input","node":"root","ts":1,"changes":[{"from":0,"to":0,"insert":"a"}],"sel":{"anchor":1,"head":1}})"_json, true},
      {"correct event", R"({"ev":"correct","entries":[{"from":"a","to":"b","by":"table"}]})"_json, true},
      {"scalar", 1, false},
      {"array", R"([{"ev":"input"}])"_json, false},
      {"four levels", R"({"ev":"input","changes":[{"insert":["a"]}]})"_json, false},
      {"deep", {{"ev", "input"}, {"x", nlohmann::json::parse(deep)}}, false},
  };
  for (const Case& c : cases) {
    // The valid open event sits at index 0 and the tested one at index 1, which is the number the
    // error names.
    const auto answer = journal_append(dir.file("essay.md"), {event("open", "root"), c.event});
    EXPECT_EQ(answer.ok(), c.taken) << c.what;
    if (!c.taken) {
      EXPECT_EQ(answer.error(), "journal event 1 is not a flat event object") << c.what;
    }
  }
  std::ifstream in(dir.file("essay.vx/journal.jsonl"));
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  // Two accepted cases of two events each make 4. Had a refused batch written its valid first
  // event, the count would be higher.
  EXPECT_EQ(lines, 4u);
}

// Sorted because directory iteration has no fixed order.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Journal, AtomicWriteReplacesWholeAndLeavesNoStagingFile) {
  testing::TempDir dir;
  const std::string target = dir.file("proof-ignore.json");
  ASSERT_TRUE(atomic_write(target, "[1]").ok());
  ASSERT_TRUE(atomic_write(target, "[2]").ok());
  EXPECT_EQ(testing::slurp(target), "[2]");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"proof-ignore.json"});
  // Unlike append, atomic_write does not create a missing folder.
  const Status missing = atomic_write(dir.file("missing/x.json"), "x");
  EXPECT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().empty());
}

// The staging name is the routine's own, fresh for every write: a link
// planted under a name a caller could have fixed leads nowhere, and two
// writers of one file at once each land a whole version.
TEST(Journal, AtomicWriteStagesUnderAFreshNameForEveryWriter) {
  testing::TempDir dir;
  const std::string target = dir.file("d.json"), outside = dir.file("outside");
  testing::put(outside, "untouched");
  // A staging file opened under this fixed name would be written through the link into outside.
  std::filesystem::create_symlink(outside, target + ".tmp~");
  const std::string a(256 << 10, 'a'), b(256 << 10, 'b');
  std::thread other([&] {
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(atomic_write(target, b).ok());
  });
  for (int i = 0; i < 30; ++i) {
    EXPECT_TRUE(atomic_write(target, a).ok());
    // Read while the other thread is still replacing the file, so either writer's version may be
    // there, but it has to be complete.
    const std::string now = testing::slurp(target);
    EXPECT_TRUE(now == a || now == b) << "a torn version of " << now.size() << " bytes";
  }
  other.join();
  EXPECT_EQ(testing::slurp(outside), "untouched");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"d.json", "d.json.tmp~", "outside"}));
}

// What another program may put where the journal goes: nothing of ours is
// written through it, and nothing waits on it.
TEST(Journal, RefusesWhatIsNoFileOfOurs) {
  testing::TempDir dir;
  const std::string outside = dir.file("outside.txt");
  testing::put(outside, "kept\n");
  struct Case {
    const char* what;
    std::function<void(const std::string& journal)> plant;
    std::string error;
  } cases[] = {
      {"FIFO without a reader", [](const std::string& j) { ASSERT_EQ(mkfifo(j.c_str(), 0600), 0); },
       "cannot open journal: not an ordinary file (a FIFO)"},
      {"symlink to a file", [&](const std::string& j) { std::filesystem::create_symlink(outside, j); },
       "cannot open journal: not an ordinary file (a symbolic link)"},
      {"dangling symlink",
       [&](const std::string& j) { std::filesystem::create_symlink(dir.file("made-elsewhere.txt"), j); },
       "cannot open journal: not an ordinary file (a symbolic link)"},
  };
  // Each case gets a document of its own, because the planted entry needs a journal name that is
  // still free.
  int n = 0;
  for (const Case& c : cases) {
    const std::string doc = dir.file("doc" + std::to_string(n++) + ".md");
    std::filesystem::create_directories(*sidecar_dir(doc));
    c.plant(*sidecar_dir(doc) + "/journal.jsonl");
    EXPECT_EQ(append(doc, {event("verb", "root")}).error(), c.error) << c.what;
  }
  EXPECT_EQ(testing::slurp(outside), "kept\n");
  // Opening the dangling link with creation allowed would have made this file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("made-elsewhere.txt")));

  // A FIFO that has a reader is no journal either: it would fill and block.
  const std::string doc = dir.file("read.md");
  std::filesystem::create_directories(*sidecar_dir(doc));
  const std::string fifo = *sidecar_dir(doc) + "/journal.jsonl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening the read end without blocking succeeds at once. With a reader present, a non-blocking
  // open for writing would succeed as well, so the refusal has to come from the file's type.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(append(doc, {event("verb", "root")}).error(), "cannot open journal: not an ordinary file (a FIFO)");
  char byte;
  EXPECT_EQ(::read(reader, &byte, 1), 0);  // not a byte reached it
  ::close(reader);
}

// Records appended inside a deferring scope reach the file, in order and in
// one write per journal, once the outermost scope ends.
TEST(Journal, DeferredAppendsWaitForTheScope) {
  testing::TempDir dir;
  const std::string a = dir.file("a.md"), b = dir.file("b.md");
  {
    DeferAppends outer;
    append_soft(a, event("one", "root"));
    {
      // The end of this inner scope must not flush: b's journal is still absent when it is checked
      // below.
      DeferAppends inner;
      append_soft(b, event("two", "root"));
    }
    append_soft(a, event("three", "root"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.vx/journal.jsonl")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.vx/journal.jsonl")));
  }
  // Record two went to b's journal, so a's holds one and three in the order they were appended.
  const auto lines = lines_of(dir.file("a.vx/journal.jsonl"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"ev\":\"one\""), std::string::npos);
  EXPECT_NE(lines[1].find("\"ev\":\"three\""), std::string::npos);
  EXPECT_EQ(lines_of(dir.file("b.vx/journal.jsonl")).size(), 1u);

  // A deferred failure is as soft as any other.
  take_last_error();
  std::filesystem::create_directories(dir.file("c.vx"));
  // The FIFO makes the write fail when the scope ends, where no caller is left to receive a
  // result, so the error goes to the shared slot.
  ASSERT_EQ(mkfifo(dir.file("c.vx/journal.jsonl").c_str(), 0600), 0);
  {
    DeferAppends scope;
    append_soft(dir.file("c.md"), event("verb", "root"));
  }
  EXPECT_EQ(take_last_error(), "cannot open journal: not an ordinary file (a FIFO)");
}

// The key is the string as given, without normalising: /a/b and /a/./b name one file but get
// different locks. Callers that must exclude each other have to spell the path alike.
TEST(Journal, PathLockIsPerExactPath) {
  EXPECT_EQ(path_lock("/a/b"), path_lock("/a/b"));
  EXPECT_NE(path_lock("/a/b"), path_lock("/a/./b"));
}

}  // namespace
}  // namespace plumeo
