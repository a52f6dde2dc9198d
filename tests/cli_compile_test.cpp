/*
 * Runs the compile subcommand inside the test process, through compile_main with string streams,
 * and checks its exit code, its output and the files it leaves. The fixture writes one small
 * document before a test and afterwards requires that it is unchanged byte for byte and that no
 * sidecar folder has appeared. Its tests thus also check that compiling only reads the source,
 * whether a run succeeds or is refused. The help test needs no document and stands outside the
 * fixture.
 */
#include "app/cli_compile.h"
#include "app/usage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing.h"

namespace plumeo {
namespace {

using testing::put;
using testing::slurp;

namespace fs = std::filesystem;


struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// `plumeo compile ARGS…`
Outcome run(std::vector<std::string> args) {
  // The pointers in argv lead into the strings of args, so both leading words go in first; a later
  // insertion could move the strings.
  args.insert(args.begin(), {"plumeo", "compile"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  const int code = compile_main(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

// A heading without an id: opening the file would rewrite it at once.
const std::string kDoc = "intro\n# A\nx[^n] and [B](vx://01ARZ3NDEKTSV4RRFFQ69G5F02)\n[^n]: note\n";
// The footnote label n becomes 1, the link shrinks to its text B, and blank lines separate the
// blocks.
const std::string kText = "intro\n\n# A\n\nx[^1] and B\n\n[^1]: note\n";

class CliCompile : public ::testing::Test {
 protected:
  void SetUp() override { put(doc_, kDoc); }
  void TearDown() override {
    EXPECT_EQ(slurp(doc_), kDoc) << "the document was written";
    EXPECT_FALSE(fs::exists(dir_.file("essay.vx"))) << "the sidecar folder was made";
  }
  testing::TempDir dir_;
  // Built from dir_, so it must stay declared after it.
  std::string doc_ = dir_.file("essay.md");
};

TEST_F(CliCompile, PrintsTheCompiledText) {
  const Outcome r = run({doc_});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, kText);
}

TEST_F(CliCompile, WritesTextAndMapToFiles) {
  const Outcome r = run({"--map", dir_.file("map.json"), doc_, "-o", dir_.file("out.md")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurp(dir_.file("out.md")), kText);
  const nlohmann::json map = nlohmann::json::parse(slurp(dir_.file("map.json")));
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[0], (nlohmann::json{{"start", 0}, {"end", 6}, {"node", "root"}}));
  // The footnote text starts at byte 25: 7 bytes for the intro and its blank line, 5 for the
  // heading and its own, 13 for the paragraph and its own.
  EXPECT_EQ(map[2]["start"], 25);
}

// Code 1 stands for files that cannot be read or written or that clash, code 2 for a wrong command
// line. The "/./" spellings name the same file by a different string, so comparing the arguments
// as text would miss the clash.
TEST_F(CliCompile, FailuresExplainThemselves) {
  put(dir_.file("latin1.md"), "caf\xe9\n");
  struct Row {
    std::vector<std::string> args;
    int code;
    // Only a prefix, because several messages go on after it, for instance with the reason a read
    // failed.
    std::string err_starts;
  } rows[] = {
      {{dir_.file("missing.md")}, 1, "plumeo compile: cannot read " + dir_.file("missing.md") + ": "},
      {{dir_.file("latin1.md")},
       1,
       "plumeo compile: cannot read " + dir_.file("latin1.md") + ": stream did not contain valid UTF-8"},
      {{dir_.path()}, 1, "plumeo compile: cannot read " + dir_.path() + ": "},
      {{doc_, "-o", dir_.path() + "/./essay.md"}, 1, "plumeo compile: refusing to write over the document"},
      {{doc_, "-o", dir_.file("same.md"), "--map", dir_.path() + "/./same.md"},
       1,
       "plumeo compile: refusing to write the text and the map to one file"},
      {{doc_, "-o", dir_.file("no/such/out.md")},
       1,
       "plumeo compile: cannot write " + dir_.file("no/such/out.md") + ": "},
      {{}, 2, "plumeo compile: FILE is missing\nusage: plumeo compile FILE"},
      {{doc_, "--map"}, 2, "plumeo compile: --map needs a file name"},
      {{doc_, "--pretty"}, 2, "plumeo compile: unknown option --pretty"},
      {{doc_, doc_}, 2, "plumeo compile: one FILE only"},
  };
  for (const Row& row : rows) {
    const Outcome r = run(row.args);
    const std::string what = row.args.empty() ? "(no arguments)" : row.args.back();
    EXPECT_EQ(r.code, row.code) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_TRUE(r.err.starts_with(row.err_starts)) << what << ": " << r.err;
  }
}

// The name once used to stage OUT was predictable: a link planted there
// must not lead the write elsewhere. Through a link at OUT itself the text
// reaches the link's target, and OUT stays a link.
TEST_F(CliCompile, OutputIsStagedUnderANameNoOneCanPlant) {
  const std::string out = dir_.file("out.md"), victim = dir_.file("victim.txt");
  put(victim, "keep");
  // compile_main runs in this very process, so getpid gives the number such a name would carry.
  fs::create_symlink(victim, out + "." + std::to_string(::getpid()) + ".tmp~");
  fs::create_symlink("real-out.md", dir_.file("link-out.md"));
  for (const std::string& target : {out, dir_.file("link-out.md")}) {
    const Outcome r = run({doc_, "-o", target});
    EXPECT_EQ(r.code, 0) << r.err;
  }
  EXPECT_EQ(slurp(victim), "keep");
  EXPECT_EQ(slurp(out), kText);
  EXPECT_TRUE(fs::is_symlink(dir_.file("link-out.md")));
  EXPECT_EQ(slurp(dir_.file("real-out.md")), kText);
}

TEST(CliHelp, CompileHelpAndTheListOfSubcommands) {
  const Outcome r = run({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.starts_with("usage: plumeo compile FILE [-o OUT] [--map MAP.json]\n")) << r.out;
  const std::string help = help_text();
  for (const char* sub :
       {"plumeo serve", "plumeo inspect FILE", "plumeo compile FILE", "plumeo --version", "plumeo --help"})
    EXPECT_NE(help.find(sub), std::string::npos) << sub;
}

}  // namespace
}  // namespace plumeo
