#include "watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "store/commands.h"
#include "store/external.h"
#include "testing.h"

namespace plumeo {
namespace {

using testing::put;
using testing::slurp;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using store::Json;


// Another program acting on the file, so that the watcher sees a real
// process's writes.
void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

class Watcher : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.hooks().emit = [this](const std::string& name, const Json& payload) {
      std::lock_guard lock(mu_);
      events_.push_back({name, payload});
      cv_.notify_all();
    };
    doc_ = dir_.file("essay.md");
    std::ofstream(doc_) << "# Essay <!-- vx:" << testing::id(1) << " -->\nbody\n";
    const Result<Json> s = store::doc_open(state_, doc_);
    ASSERT_TRUE(s) << s.error();
    epoch_ = (*s)["epoch"];
    ASSERT_TRUE(watcher_.watch_document(doc_));
  }

  // Waits until `n` events arrived, then a quiet moment for any extra one.
  size_t events_after_quiet(size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 5s, [&] { return events_.size() >= n; });
    cv_.wait_for(lock, 300ms, [&] { return events_.size() > n; });
    return events_.size();
  }
  bool held() {
    bool h = false;
    (void)state_.locked<bool>([&](std::optional<store::OpenDoc>& slot) -> Result<bool> {
      h = slot && slot->conflict_held;
      return true;
    });
    return h;
  }

  testing::TempDir dir_;
  store::DocState state_;
  DocWatcher watcher_{state_};
  std::string doc_;
  uint64_t epoch_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, Json>> events_;
};

// A write that truncates first can be seen half done (empty, then full) when
// the machine stalls between the two; each distinct state is announced, so
// real changes are counted as "at least one".
TEST_F(Watcher, ChangesByAnotherProgram) {
  struct Case {
    const char* name;
    std::string command;
    bool held;
  } cases[] = {
      {"same bytes again", "cp '" + doc_ + "' '" + doc_ + ".x' && dd if='" + doc_ + ".x' of='" + doc_ +
                               "' conv=notrunc status=none", false},
      {"metadata only", "touch '" + doc_ + "'", false},
      {"in-place write", "printf 'theirs\\n' > '" + doc_ + "'", true},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    shell(c.command);
    const size_t now = events_after_quiet(seen + (c.held ? 1 : 0));
    if (c.held) EXPECT_GT(now, seen) << c.name;
    else EXPECT_EQ(now, seen) << c.name;
    EXPECT_EQ(held(), c.held) << c.name;
    seen = now;
  }
  ASSERT_GE(events_.size(), 1u);
  EXPECT_EQ(events_.back().first, "doc-external-change");
  EXPECT_EQ(events_.back().second.dump(), Json({{"epoch", epoch_}, {"path", doc_}}).dump());
}

// The page watches the path it was given; a symlink is watched at its
// target, which is where the store reads and saves.
TEST_F(Watcher, ALinkIsWatchedAtItsTarget) {
  fs::create_directory(dir_.file("shared"));
  const std::string link = dir_.file("shared/essay.md");
  fs::create_symlink(doc_, link);
  ASSERT_TRUE(watcher_.watch_document(link));
  shell("printf 'theirs\\n' > '" + doc_ + "'");
  ASSERT_GE(events_after_quiet(1), 1u);
  EXPECT_EQ(events_.back().second.dump(), Json({{"epoch", epoch_}, {"path", doc_}}).dump());
  EXPECT_TRUE(held());
}

TEST_F(Watcher, AnnouncedOncePerAcknowledgedState) {
  shell("printf 'v2\\n' > '" + doc_ + "'");
  const size_t first = events_after_quiet(1);
  ASSERT_GE(first, 1u);
  shell("touch '" + doc_ + "'");  // not yet acknowledged: announced again
  const size_t second = events_after_quiet(first + 1);
  ASSERT_EQ(second, first + 1);
  ASSERT_TRUE(store::set_conflict_hold(state_, true, epoch_));
  shell("touch '" + doc_ + "'");  // the acknowledged state: silent
  EXPECT_EQ(events_after_quiet(second), second);
  shell("sh -c 'printf v3 > \"" + doc_ + ".tmp\" && mv \"" + doc_ + ".tmp\" \"" + doc_ + "\"'");  // editor-style save
  EXPECT_EQ(events_after_quiet(second + 1), second + 1);
  EXPECT_TRUE(held());
}

TEST_F(Watcher, DeletionIsAnnouncedOnce) {
  shell("rm '" + doc_ + "'");
  ASSERT_EQ(events_after_quiet(1), 1u);
  EXPECT_TRUE(held());
  ASSERT_TRUE(store::set_conflict_hold(state_, true, epoch_));
  store::announce_external_change(state_, doc_);  // still missing, acknowledged
  EXPECT_EQ(events_after_quiet(1), 1u);
}

// Our own saves never raise an alarm; another program's write between two of
// them always does.
TEST_F(Watcher, OwnSavesAreSilentAndForeignWritesAreHeld) {
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(store::node_set_body(state_, testing::id(1), "save " + std::to_string(i) + "\n", std::nullopt));
    ASSERT_TRUE(store::doc_save(state_, false, epoch_)) << i;
  }
  EXPECT_EQ(events_after_quiet(0), 0u);
  EXPECT_FALSE(held());
  for (int i = 0; i < 5; ++i) {
    shell("printf 'foreign " + std::to_string(i) + "\\n' >> '" + doc_ + "'");
    ASSERT_EQ(events_after_quiet(static_cast<size_t>(i) + 1), static_cast<size_t>(i) + 1);
    EXPECT_TRUE(held());
    EXPECT_EQ(store::doc_save(state_, false, epoch_).error(), "vx:conflict-held");
    ASSERT_TRUE(store::set_conflict_hold(state_, false, epoch_));
    ASSERT_TRUE(store::doc_save(state_, true, epoch_));  // the writer keeps their version
  }
}

TEST_F(Watcher, ReloadKeepsTheUnsavedVersionOnce) {
  ASSERT_TRUE(watcher_.unwatch_document());
  const Result<Json> clean = store::doc_reload(state_, false);
  ASSERT_TRUE(clean) << clean.error();
  EXPECT_GT(clean->at("epoch").get<uint64_t>(), epoch_);
  EXPECT_FALSE(fs::exists(dir_.file("essay.vx/discarded")));

  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(store::node_set_body(state_, testing::id(1), "unsaved\n", std::nullopt));
    ASSERT_TRUE(store::doc_reload(state_, false));
  }
  const auto files = std::distance(fs::directory_iterator(dir_.file("essay.vx/discarded")), {});
  EXPECT_EQ(files, 1);
  EXPECT_EQ(slurp(doc_).find("unsaved"), std::string::npos);
}

TEST_F(Watcher, Refusals) {
  EXPECT_EQ(watcher_.watch_document("/").error(), "文档没有父目录");
  EXPECT_EQ(store::set_conflict_hold(state_, true, std::nullopt).error(), "vx:stale-document");
  EXPECT_EQ(store::set_conflict_hold(state_, true, epoch_ + 1).error(), "vx:stale-document");
  store::DocState empty;
  EXPECT_TRUE(store::set_conflict_hold(empty, true, std::nullopt));
  EXPECT_EQ(store::doc_reload(empty, false).error(), "no document open");
}

}  // namespace
}  // namespace plumeo
