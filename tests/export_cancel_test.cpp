// A long export through the real pandoc, WeasyPrint and qpdf reports its
// steps in order, and called off at any step it stops every converter and
// the parts they drew, writes nothing and leaves the target as it was; the
// next export of the same book works.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "export/commands.h"
#include "export_tools.h"
#include "store/commands.h"
#include "testing.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using store::Json;
using testing::put;
using testing::slurp;

struct Step {
  std::string stage;
  int done, total;
};

// Processes, other than zombies, whose command line names `needle`.
std::vector<std::string> processes_naming(const std::string& needle) {
  std::vector<std::string> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (const dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string root = std::string("/proc/") + e->d_name;
    std::string cmdline = slurp(root + "/cmdline");
    const std::string stat = slurp(root + "/stat");
    if (cmdline.find(needle) != std::string::npos && stat.find(") Z ") == std::string::npos)
      found.push_back(std::string(e->d_name) + " " + stat.substr(0, 60));
  }
  ::closedir(proc);
  return found;
}

class Cancel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The PDF's parts are drawn under TMPDIR: here, where they can be seen.
    fs::create_directories(tmp_);
    if (const char* old = std::getenv("TMPDIR")) old_tmp_ = old;
    setenv("TMPDIR", tmp_.c_str(), 1);
    put(doc_, testing::long_book());
    ASSERT_TRUE(store::doc_open(state_, doc_));
  }
  void TearDown() override {
    if (old_tmp_) setenv("TMPDIR", old_tmp_->c_str(), 1);
    else unsetenv("TMPDIR");
  }

  // Exports to `target` on a thread of its own, recording each step.
  std::thread start(const std::string& target, Result<Json>& answer) {
    watch_.report = [this](std::string_view stage, int done, int total) {
      std::lock_guard lock(mu_);
      steps_.push_back({std::string(stage), done, total});
    };
    return std::thread([this, target, &answer] { answer = exporter::doc_export(state_, target, &watch_); });
  }
  bool reached(const std::string& stage) {
    std::lock_guard lock(mu_);
    return std::any_of(steps_.begin(), steps_.end(), [&](const Step& s) { return s.stage == stage; });
  }
  std::vector<std::string> staged() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp_)) names.push_back(e.path().filename().string());
    return names;
  }

  testing::TempDir dir_;
  std::string tmp_ = dir_.file("tmp"), doc_ = dir_.file("book.md");
  std::optional<std::string> old_tmp_;
  store::DocState state_;
  exporter::Watch watch_;
  std::mutex mu_;
  std::vector<Step> steps_;
};

TEST_F(Cancel, CalledOffAtAnyStepStopsEverythingAndWritesNothing) {
  using namespace std::chrono_literals;
  // While pandoc reads, and while WeasyPrint draws the parts (once they
  // have had a moment to start and to put files down).
  for (const std::string stage : {"read", "draw"}) {
    SCOPED_TRACE(stage);
    steps_.clear();
    watch_.cancelled = false;
    const std::string target = dir_.file("book.pdf");
    put(target, "the earlier export");
    Result<Json> answer = Err{""};
    std::thread export_thread = start(target, answer);
    const auto began = std::chrono::steady_clock::now();
    while (!reached(stage) && std::chrono::steady_clock::now() - began < 60s) std::this_thread::sleep_for(5ms);
    if (stage == "draw") {
      std::this_thread::sleep_for(1500ms);
      EXPECT_FALSE(processes_naming(tmp_).empty()) << "nothing was drawing when called off";
    }
    const auto called_off = std::chrono::steady_clock::now();
    watch_.cancelled = true;
    export_thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - called_off, 2s) << "the converters went on after the call";
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "vx:export-cancelled");
    EXPECT_EQ(slurp(target), "the earlier export");
    std::vector<std::string> left = processes_naming(tmp_);
    for (int i = 0; i < 200 && !left.empty(); ++i) {
      std::this_thread::sleep_for(10ms);
      left = processes_naming(tmp_);
    }
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(staged().empty()) << staged().front();
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir_.path())) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"book.md", "book.pdf", "book.vx", "tmp"})) << "a staging file beside the target";
  }
}

// The next export runs to its end, reporting pandoc's two runs, every part
// drawn counted up to all of them, then the join.
TEST_F(Cancel, TheNextExportReportsItsStepsInOrder) {
  watch_.cancelled = true;
  Result<Json> answer = Err{""};
  start(dir_.file("book.pdf"), answer).join();
  ASSERT_FALSE(answer);
  watch_.cancelled = false;
  steps_.clear();
  start(dir_.file("book.pdf"), answer).join();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(slurp(dir_.file("book.pdf")).starts_with("%PDF-"));
  ASSERT_GE(steps_.size(), 6u);
  EXPECT_EQ(steps_[0].stage, "read");
  EXPECT_EQ(steps_[1].stage, "write");
  const int parts = steps_[2].total;
  EXPECT_GT(parts, 1) << "a book this long is drawn in parts";
  ASSERT_EQ(steps_.size(), static_cast<size_t>(parts) + 4);
  for (int i = 0; i <= parts; ++i) {
    EXPECT_EQ(steps_[2 + i].stage, "draw");
    EXPECT_EQ(steps_[2 + i].done, i);
    EXPECT_EQ(steps_[2 + i].total, parts);
  }
  EXPECT_EQ(steps_.back().stage, "join");
  EXPECT_TRUE(staged().empty());
}

}  // namespace
}  // namespace plumeo
