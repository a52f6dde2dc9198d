// Files named on the command line reach the window as absolute paths, and
// the page takes a waiting file exactly once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/cli.h"
#include "app/open_request.h"
#include "testing.h"

namespace plumeo {
namespace {

TEST(OpenFiles, CommandLineFilesReachTheWindowAsAbsolutePaths) {
  testing::TempDir dir;
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;  // what a shell gets; none when it does not start
    bool launch;
  } cases[] = {
      {{}, {}, true},
      {{"essay.md"}, {dir.file("essay.md")}, true},
      {{"a/../b.md", "/abs/c.md"}, {dir.file("b.md"), "/abs/c.md"}, true},
      {{"--port", "1"}, {}, false},  // an option is not a file
      {{"essay.md", "--open"}, {}, false},
      {{"inspect"}, {}, false},  // a subcommand missing its file is not a file either
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv_text = {"plumeo"};
    argv_text.insert(argv_text.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    const int argc = static_cast<int>(argv.size());
    const std::optional<std::vector<std::string>> got = launch_files(argc, argv.data());
    const std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(got.has_value(), c.launch) << name;
    if (got) {
      EXPECT_EQ(*got, c.files) << name;
      EXPECT_EQ(run_subcommand(argc, argv.data()), std::nullopt) << name << ": a launch is no subcommand";
    } else {
      EXPECT_EQ(run_subcommand(argc, argv.data()), 2) << name;
    }
  }
  std::filesystem::current_path(cwd);
}

TEST(OpenFiles, TheWaitingFileIsTakenOnceAndTheLatestWins) {
  OpenRequest request;
  CommandTable table;
  register_open_request_command(table, request);
  EXPECT_EQ(table.call("shell_take_open_file", Json::object()).value(), Json(nullptr));
  request.put("/a.md");
  request.put("/b.md");
  EXPECT_EQ(table.call("shell_take_open_file", Json::object()).value(), Json("/b.md"));
  EXPECT_EQ(table.call("shell_take_open_file", Json::object()).value(), Json(nullptr));
  EXPECT_FALSE(table.call("shell_take_open_file", Json::array()));
}

}  // namespace
}  // namespace plumeo
