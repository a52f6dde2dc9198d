// Another process writes the document while it is being saved, in rounds
// timed into the save's window: whatever it wrote is never lost. It is in
// the file, or kept in "discarded" with the document held and announced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/commands.h"
#include "store/internal.h"
#include "testing.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;
using testing::id;

constexpr int kRounds = 600;

int64_t now_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

// How the other program writes: appending in place, or writing a whole
// new version beside the document and renaming it over (as editors and
// sync tools do).
enum class Writes { append, replace };

// Writes "round-R-I\n" lines, I = 0, 1, …, for `span_us` from `delay_us`
// after the byte on `go` arrives, then reports how many writes succeeded.
// Appends open, write and close each time; replacements write everything
// so far. Only calls that are safe after fork in a threaded process.
[[noreturn]] void write_in_a_loop(Writes how, const std::string& path, const std::string& beside, int round,
                                  int go, int report, int64_t delay_us, int64_t span_us) {
  char byte;
  if (read(go, &byte, 1) != 1) _exit(2);
  for (const int64_t start = now_us() + delay_us; now_us() < start;) {
  }
  char all[1 << 14];
  size_t used = 0;
  int written = 0;
  for (const int64_t until = now_us() + span_us; now_us() < until && used + 64 < sizeof all;) {
    const int n = snprintf(all + used, sizeof all - used, "round-%d-%d\n", round, written);
    const bool append = how == Writes::append;
    const int fd = append ? open(path.c_str(), O_WRONLY | O_APPEND) : open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) continue;
    const size_t size = append ? static_cast<size_t>(n) : used + static_cast<size_t>(n);
    const bool ok = write(fd, append ? all + used : all, size) == static_cast<ssize_t>(size);
    close(fd);
    if (ok && (append || rename(beside.c_str(), path.c_str()) == 0)) {
      used += static_cast<size_t>(n);
      ++written;
    }
    for (const int64_t pause = now_us() + 20; now_us() < pause;) {
    }
  }
  _exit(write(report, &written, sizeof written) == sizeof written ? 0 : 3);
}

std::string everything_in(const std::string& folder) {
  std::string all;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) all += testing::slurp(e.path().string());
  return all;
}

TEST(SaveRace, AnotherProgramsWriteIsNeverLost) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  const std::string base = "# Essay <!-- vx:" + id(1) + " -->\n\n## A <!-- vx:" + id(2) + " -->\nfirst\n";
  int kept_aside = 0, saves_ok = 0;
  int64_t save_us = 0;
  const auto delay = [](int round) { return int64_t{round % 40} * 50; };
  for (int round = 0; round < kRounds; ++round) {
    testing::put(doc, base);
    std::vector<Json> events;
    Hooks hooks;
    hooks.emit = [&](const std::string& ev, const Json& payload) {
      if (ev == "doc-external-change") events.push_back(payload);
    };
    DocState state(std::move(hooks));
    Result<Json> opened = doc_open(state, doc);
    ASSERT_TRUE(opened) << opened.error();
    const uint64_t epoch = (*opened)["epoch"];
    // A body long enough that the save takes a while to write and flush.
    ASSERT_TRUE(node_set_body(state, id(2), std::string(64 << 10, 'x') + "\nround " + std::to_string(round) + "\n",
                              epoch));

    int go[2], report[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) write_in_a_loop(round % 2 ? Writes::replace : Writes::append, doc, dir.file("sync.tmp"), round, go[0],
                      report[1], delay(round / 2), 300);
    close(go[0]);
    close(report[1]);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    const int64_t t0 = now_us();
    const Result<Json> saved = doc_save(state, false, epoch);
    save_us += now_us() - t0;
    saves_ok += saved.ok();
    int status = 0, written = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(read(report[0], &written, sizeof written), static_cast<ssize_t>(sizeof written));
    close(go[1]);
    close(report[0]);
    ASSERT_TRUE(saved || saved.error() == "vx:external-change") << saved.error();

    const std::string file = testing::slurp(doc);
    const std::string discarded = everything_in(dir.file("essay.vx/discarded"));
    bool any_aside = false;
    for (int i = 0; i < written; ++i) {
      const std::string line = "round-" + std::to_string(round) + "-" + std::to_string(i) + "\n";
      const bool in_file = file.find(line) != std::string::npos;
      ASSERT_TRUE(in_file || discarded.find(line) != std::string::npos) << "lost " << line;
      any_aside = any_aside || !in_file;
    }
    if (any_aside) {
      ++kept_aside;
      const bool held = *state.locked<bool>([](std::optional<OpenDoc>& slot) -> Result<bool> {
        return slot->conflict_held;
      });
      EXPECT_TRUE(held) << "round " << round;
      ASSERT_EQ(events.size(), 1u) << "round " << round;
      EXPECT_EQ(events[0]["epoch"], epoch);
      EXPECT_TRUE(saved && saved->is_string()) << "round " << round;  // the page is told where
    }
    fs::remove_all(dir.file("essay.vx"));
  }
  // How often the writes landed in the save's window, for whoever reads the log.
  std::cout << "rounds whose writes were kept aside: " << kept_aside << " of " << kRounds << "; saves " << saves_ok
            << ", " << save_us / kRounds << " us each\n";
}

}  // namespace
}  // namespace plumeo::store
