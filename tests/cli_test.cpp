/*
 * Runs the built binary through the shell and checks what its inspect command prints, returns and
 * leaves alone. One helper starts each run, taking standard output through a pipe and sending
 * standard error to a file in the test's own folder, which the test reads once the run has ended.
 * A good document must give JSON and stay as it was; a bad path must give status 1, no output and
 * a single line of error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "testing.h"

namespace plumeo {
namespace {

using testing::put;
using testing::slurp;

struct Outcome {
  int status;
  std::string out;
};

// Runs the real binary; standard error goes to a file beside the output.
Outcome plumeo(const std::string& args, const std::string& err_file, const std::string& wrapper = "") {
  // The shell splits this line, so callers quote their paths themselves, and a wrapper has to
  // bring its own trailing space.
  const std::string cmd = wrapper + std::string(PLUMEO_BINARY) + " " + args + " 2>" + err_file;
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  const int status = pclose(p);
  // pclose answers a wait status, not the exit code; on Linux an exit with 1 arrives as 256, and
  // the macro takes the 1 out of it.
  return {WEXITSTATUS(status), out};
}


TEST(Inspect, PrintsTreeAndWritesNothing) {
  testing::TempDir dir;
  const std::string file = dir.file("my essay.md");
  // A has no id and B has one, so the test sees both an id being made and an id being kept. The
  // space in the file name tries the quoting and the root's title.
  const std::string text = "intro\n# A\nbody\n## B <!-- vx:" + testing::id(1) + " aside -->\n";
  std::ofstream(file, std::ios::binary) << text;

  const Outcome r = plumeo("inspect '" + file + "'", dir.file("err"));
  ASSERT_EQ(r.status, 0) << slurp(dir.file("err"));
  // The ordered type keeps keys as they were printed. The plain one sorts them, and the check of
  // the first five would then say nothing about the output.
  const auto j = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5),
            (std::vector<std::string>{"rewritten", "rolesRepaired", "hadBom", "text", "nodes"}));
  EXPECT_EQ(j["rewritten"], true);
  EXPECT_EQ(j["hadBom"], false);
  const auto& nodes = j["nodes"];
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0]["id"], "root");
  EXPECT_EQ(nodes[0]["title"], "my essay");
  EXPECT_EQ(nodes[0]["body"], "intro\n");
  EXPECT_EQ(nodes[1]["title"], "A");
  EXPECT_EQ(nodes[2]["id"], testing::id(1));
  // This id is made up during the run, so it is read from the answer and then expected again
  // inside the text.
  const std::string a_id = nodes[1]["id"];
  EXPECT_EQ(j["text"], "intro\n# A <!-- vx:" + a_id + " -->\nbody\n## B <!-- vx:" + testing::id(1) + " aside -->\n");
  EXPECT_EQ(slurp(file), text);  // the file itself is untouched
}

TEST(Inspect, FailsWithOneLine) {
  testing::TempDir dir;
  for (const std::string& arg : {dir.file("missing.md"), dir.path() + "/", dir.path()}) {
    const Outcome r = plumeo("inspect '" + arg + "'", dir.file("err"));
    EXPECT_EQ(r.status, 1) << arg;
    EXPECT_TRUE(r.out.empty()) << arg;
    const std::string err = slurp(dir.file("err"));
    EXPECT_FALSE(err.empty()) << arg;
    // The first newline must be the last character. For empty text both sides would wrap round to
    // the same value, npos, which is why emptiness is checked separately above.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
}

// Inspect reads as opening a document does: the same refusals, in the same words.
TEST(Inspect, RefusesWhatOpeningRefuses) {
  testing::TempDir dir;
  put(dir.file("latin1.md"), "caf\xe9\n");
  // Nothing opens the pipe for writing, so a plain blocking open for reading would wait without
  // end.
  ASSERT_EQ(mkfifo(dir.file("pipe.md").c_str(), 0600), 0);
  const struct {
    std::string file;
    std::string reason;
  } rows[] = {
      {dir.file("latin1.md"), "stream did not contain valid UTF-8"},
      {dir.file("pipe.md"), "not an ordinary file (a FIFO)"},
  };
  for (const auto& row : rows) {
    // `timeout` turns a read that blocks into a failure instead of a hang.
    const Outcome r = plumeo("inspect '" + row.file + "'", dir.file("err"), "timeout 10 ");
    EXPECT_EQ(r.status, 1) << row.file;
    EXPECT_EQ(r.out, "") << row.file;
    EXPECT_EQ(slurp(dir.file("err")), "plumeo: cannot read " + row.file + ": " + row.reason + "\n");
  }
}

}  // namespace
}  // namespace plumeo
