// `plumeo history`: the document as a save left it, printed or written
// elsewhere, and the times it reads.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "app/cli_history.h"
#include "store/commands.h"
#include "store/history.h"
#include "testing.h"

namespace plumeo {
namespace {

using testing::id;

struct Ran {
  int code;
  std::string out, err;
};

// Calls history_main in this process with "plumeo history" put before args, and collects both
// streams, so a refusal can be told by its code and its message.
Ran history(std::vector<std::string> args) {
  args.insert(args.begin(), {"plumeo", "history"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  const int code = history_main(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

TEST(HistoryCli, PrintsOrWritesTheDocumentAsSaved) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md"), out = dir.file("old.md");
  const std::string first = "# T <!-- vx:" + id(1) + " -->\nfirst\n";
  testing::put(doc, first);
  store::DocState state;
  Result<store::Json> opened = store::doc_open(state, doc);
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(store::node_set_body(state, id(1), "second\n", std::nullopt));
  ASSERT_TRUE(store::doc_save(state, false, (*opened)["epoch"]));
  const std::vector<history::Version> v = *history::versions(doc, id(1));
  // One doc_save yields two versions, the text as it was opened and the text as saved. The newer
  // comes first, so v[1] is the opening text.
  ASSERT_EQ(v.size(), 2u);

  EXPECT_EQ(history({doc}).out, testing::slurp(doc));
  // Passing the version's own time must select that version: the bound is "at or before", not
  // strictly before.
  const Ran then = history({doc, "--at", std::to_string(v[1].at), "-o", out});
  EXPECT_EQ(then.code, 0) << then.err;
  EXPECT_EQ(testing::slurp(out), first);

  // A malformed command line gives 2, a request that cannot be met gives 1. So "yesterday" gives 2
  // as unreadable, while "1" is a readable time, one millisecond after the epoch, and gives 1
  // because no version is that old.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } refusals[] = {
      {{}, 2, "plumeo history: FILE is missing\n"},
      {{doc, "--at"}, 2, "plumeo history: --at needs a value\n"},
      {{doc, "--at", "yesterday"}, 2, "plumeo history: cannot read the time yesterday"},
      {{doc, "--at", "1"}, 1, "plumeo history: " + doc + ": no saved version at or before that time\n"},
      {{doc, "-o", doc}, 1, "plumeo history: OUT is FILE itself; write the old version elsewhere\n"},
      {{dir.file("none.md")}, 1, "plumeo history: " + dir.file("none.md") + ": no saved version"},
  };
  for (const auto& c : refusals) {
    const Ran r = history(c.args);
    EXPECT_EQ(r.code, c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ(testing::slurp(doc).find("first"), std::string::npos);  // FILE is never written
}

TEST(HistoryCli, ReadsTimes) {
  const char* was = std::getenv("TZ");
  // Copied into a string because setenv may invalidate the pointer getenv returned; nullopt keeps
  // an unset TZ apart from an empty one.
  const std::optional<std::string> old = was ? std::optional<std::string>(was) : std::nullopt;
  // Fixes the zone so that the cases written without a Z have one expected value on any machine.
  setenv("TZ", "UTC", 1);
  tzset();
  // A bare date means the last millisecond of that day, 1767225600000 + 86400000 - 1 =
  // 1767311999999, so a save made during the day still counts. A month of 13, a word and empty
  // text give nullopt.
  const struct {
    const char* text;
    std::optional<int64_t> ms;
  } cases[] = {
      {"1767225600000", 1767225600000},
      {"2026-01-01T00:00:00Z", 1767225600000},
      {"2026-01-01T00:01Z", 1767225660000},
      {"2026-01-01 00:00", 1767225600000},
      {"2026-01-01", 1767225600000 + 86400000 - 1},  // what the day left
      {"2026-13-01", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  // EXPECT rather than ASSERT: a failed case must not return before TZ is put back below.
  for (const auto& c : cases) EXPECT_EQ(parse_history_time(c.text), c.ms) << c.text;
  if (old) setenv("TZ", old->c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace plumeo
