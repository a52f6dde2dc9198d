/*
 * Runs the proofreading command in-process through proof_main and checks its exit code, its output
 * and its error text. The fixture writes a small document into a temporary folder before a test
 * starts, and run() turns a list of arguments into argc and argv and collects both streams. The
 * exit codes checked are 1 with findings, 0 without, and 2 when the file or the command line
 * cannot be used. A separate table test covers the segmenter, which decides what text gets
 * proofread at all.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "proof/cli.h"
#include "proof/segment.h"
#include "proof/spell.h"
#include "testing.h"

namespace plumeo::proof {
namespace {

using testing::put;

// Offsets count characters, not bytes: in the URL case 见 and the blank take 2 and the URL 15, so
// the next segment starts at 17. A gap of one character is dropped, as with the a and b around
// `x`, while the two in "见 " are kept.
TEST(Segmenting, LeavesOutCodeMarkupAndShortGaps) {
  struct Case {
    const char* text;
    std::vector<std::pair<uint32_t, std::string>> want;
  } cases[] = {
      {"abc `x` def", {{0, "abc "}, {7, " def"}}},
      {"a`x`b", {}},
      {"`a` `b`", {}},
      {"见 https://e.com/a，好的", {{0, "见 "}, {17, "，好的"}}},
      {"[链接](vx://x \"t\") 后", {{0, "[链接]"}, {16, " 后"}}},
      {"脚注[^1]在此", {{0, "脚注"}, {6, "在此"}}},
      {"&amp; 与 <b>粗</b>", {{5, " 与 "}}},
      {"```\ncode\n```\n后文", {{13, "后文"}}},
      {"前文\n\n    indented code\n后文", {{0, "前文\n\n"}, {22, "后文"}}},
      {"TK(待补) 之后", {{6, " 之后"}}},
      {"<https://e.com> 看这里", {{15, " 看这里"}}},
      {"[x]: https://e.com \"title\"", {}},
      {"😀表情", {{0, "😀表情"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<uint32_t, std::string>> got;
    for (const Segment& s : segment_markdown(c.text)) got.emplace_back(s.from, s.text);
    EXPECT_EQ(got, c.want) << "text: " << c.text;
  }
}

struct Outcome {
  int code;
  std::string out, err;
};

// The arguments are taken by value because data() must give writable char pointers. argv points
// into those strings, so args must not change once the loop has filled it.
Outcome run(std::vector<std::string> args) {
  args.insert(args.begin(), {"plumeo", "proof"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  const int code = proof_main(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

class CliProof : public ::testing::Test {
 protected:
  void SetUp() override {
    // Between them the lines hold teh as plain prose once, and again in inline code, a URL, a TK
    // note, a fenced block and the graveyard, where it must stay silent.
    put(doc_, "开头做为引子。\n"
              "# 标题再接再励 <!-- vx:" + testing::id(1) + " -->\n"
              "正文 teh cat，`teh` 和 https://example.com/teh 还有 [链接](vx://x) TK(teh)。\n"
              "\n"
              "```\nteh 做为\n```\n"
              "# 坟场 <!-- vx:" + testing::id(2) + " aside role=grave -->\n"
              "做为 teh\n");
  }
  // Declared before doc_, whose initialiser asks it for a path.
  testing::TempDir dir_;
  const std::string doc_ = dir_.file("essay.md");
};

TEST_F(CliProof, PrintsOneFindingALineOutsideCodeAndTheGraveyard) {
  const std::string teh = spell_checker().guesses("teh").at(0);
  const Outcome r = run({doc_});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out, doc_ + ":1:3: 做为 → 作为 (作为 = 当作)\n" +
                       doc_ + ":2:5: 再接再励 → 再接再厉 (厉 = 猛烈；励 = 劝勉)\n" +
                       doc_ + ":3:4: teh → " + teh + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("essay.vx"))) << "proofreading writes nothing";
}

TEST_F(CliProof, JsonListsTheFlagsWithTheirPlace) {
  const Outcome r = run({"--json", doc_});
  EXPECT_EQ(r.code, 1) << r.err;
  const nlohmann::json list = nlohmann::json::parse(r.out);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]["key"], "zh:再接再励");
  EXPECT_EQ(list[1]["line"], 2);
  EXPECT_EQ(list[1]["column"], 5);
  EXPECT_EQ(list[2]["kind"], "spell");
}

TEST_F(CliProof, HonoursTheIgnoreListAndIsCleanWithoutFindings) {
  std::filesystem::create_directories(dir_.file("essay.vx"));
  // The list lives in a folder named after the document, essay.vx for essay.md. It names all three
  // findings, so nothing is left to report and the exit code drops to 0.
  put(dir_.file("essay.vx/proof-ignore.json"), R"(["spell:teh", "zh:做为", "zh:再接再励"])");
  const Outcome r = run({doc_});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "");
  // The option comes after the file here and before it in the test above; both orders must work.
  // Without findings JSON still prints an empty array, while plain output prints nothing.
  const Outcome j = run({doc_, "--json"});
  EXPECT_EQ(j.code, 0);
  EXPECT_EQ(j.out, "[]\n");
}

TEST_F(CliProof, UnreadableFilesAndBadCommandLinesExitWithTwo) {
  // A FIFO has a path like a file, but a plain open for reading would wait for a writer and hang
  // the test.
  ASSERT_EQ(::mkfifo(dir_.file("fifo.md").c_str(), 0600), 0);
  // The byte e9 followed by a newline is not valid UTF-8.
  put(dir_.file("latin1.md"), "caf\xe9\n");
  struct Case {
    std::vector<std::string> args;
    std::string err_starts;
  } cases[] = {
      {{dir_.file("missing.md")}, "plumeo proof: cannot read " + dir_.file("missing.md") + ": "},
      {{dir_.file("fifo.md")}, "plumeo proof: cannot read "},
      {{dir_.path()}, "plumeo proof: cannot read "},
      {{dir_.file("latin1.md")}, "plumeo proof: cannot read "},
      {{}, "plumeo proof: FILE is missing"},
      {{doc_, doc_}, "plumeo proof: one FILE only"},
      {{"--fix", doc_}, "plumeo proof: unknown option --fix"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.err_starts;
    // Just the beginning is compared, because the reason after it can come from the system.
    EXPECT_TRUE(r.err.starts_with(c.err_starts)) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace plumeo::proof
