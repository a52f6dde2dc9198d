/*
 * Checks the store's disk layer on real files: what it remembers of a path's content, and how it
 * replaces a file through a staging file beside it. The tests change files directly to play
 * another program, then ask whether the content still matches the record. That record is kept per
 * path outside the tests, so each test works in a temporary folder of its own. A successful write
 * updates the record, which is what lets the next checked write go through.
 */
#include "store/disk.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "testing.h"
#include "util/fsio.h"

namespace plumeo::store {
namespace {

using testing::put;
using testing::slurp;

namespace fs = std::filesystem;


// Staging files lie in the target's own folder, so that is the folder to pass; subfolders are not
// searched.
std::vector<std::string> staging_files(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().string().ends_with(".tmp~")) out.push_back(e.path().filename().string());
  return out;
}

TEST(DiskState, KnownExpectedAndObserved) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  EXPECT_FALSE(matches_known_disk_state(doc));  // no record, no file
  // A failed match notes what it saw. DiskSeen{} stands for a missing file, which is not the same
  // as having no observation, the state checked at the end of this test.
  EXPECT_EQ(disk_state(doc).observed, DiskSeen{});

  put(doc, "v1");
  record_disk_state(doc, "v1");
  EXPECT_TRUE(matches_known_disk_state(doc));
  put(doc, "other");
  EXPECT_FALSE(matches_known_disk_state(doc));
  EXPECT_EQ(disk_state(doc).observed, DiskSeen{sha256("other")});
  // Acknowledging takes over the state last observed, so the failed match above has to come first.
  acknowledge_observed(doc);
  EXPECT_EQ(disk_state(doc).acknowledged, DiskSeen{sha256("other")});
  record_disk_state(doc, "other");  // a read clears the conflict slots
  EXPECT_FALSE(disk_state(doc).observed);
  EXPECT_FALSE(disk_state(doc).acknowledged);
}

TEST(AtomicWrite, WritesAndRecordsItsOwnState) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  ASSERT_TRUE(atomic_write(doc, "first", false).ok());
  EXPECT_EQ(slurp(doc), "first");
  EXPECT_TRUE(matches_known_disk_state(doc));
  // `true` asks for the check against the record. It passes because the first write recorded its
  // own content.
  ASSERT_TRUE(atomic_write(doc, "second", true).ok());
  EXPECT_EQ(slurp(doc), "second");
  EXPECT_TRUE(staging_files(dir.path()).empty());
}

TEST(AtomicWrite, RefusesToReplaceAnotherProgramsVersion) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  ASSERT_TRUE(atomic_write(doc, "ours", false).ok());
  put(doc, "theirs");
  EXPECT_EQ(atomic_write(doc, "ours again", true).error(), "vx:external-change");
  EXPECT_EQ(slurp(doc), "theirs");
  EXPECT_TRUE(staging_files(dir.path()).empty());
  // The refusal also drops the record, although the first write had set it.
  EXPECT_FALSE(disk_state(doc).expected);

  fs::remove(doc);  // a deleted file does not match either
  EXPECT_EQ(atomic_write(doc, "ours again", true).error(), "vx:external-change");
  EXPECT_FALSE(fs::exists(doc));
  // `false` skips the comparison, so this write succeeds with neither a record nor a file.
  EXPECT_TRUE(atomic_write(doc, "forced", false).ok());
  EXPECT_EQ(slurp(doc), "forced");
}

TEST(AtomicWrite, StagingNames) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  std::string error;
  const auto first = create_atomic_temp(doc, error);
  ASSERT_TRUE(first) << error;
  // The staging file comes back open, and the caller has to close it.
  close(first->fd);
  // A rename is atomic only within one file system, hence the same folder. The name also carries
  // the process id, which temp_owner reads back.
  EXPECT_EQ(fs::path(first->path).parent_path(), fs::path(dir.path()));
  EXPECT_EQ(temp_owner(fs::path(first->path).filename().string()), getpid()) << first->path;
  EXPECT_TRUE(first->path.ends_with(".tmp~"));

  EXPECT_FALSE(create_atomic_temp(dir.path() + "/", error));
  EXPECT_EQ(error, "write target has no file name");
}

TEST(AtomicWrite, NeverPutsAFileInPlaceOfAFifo) {
  testing::TempDir dir;
  const std::string fifo = dir.file("pipe.md");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A rename would put a plain file in the FIFO's place, so the refusal has to come before it.
  EXPECT_EQ(atomic_write(fifo, "x", false).error(), "vx:write-failed " + fifo + ": not an ordinary file (a FIFO)");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_FALSE(disk_state(fifo).expected);
}

TEST(AtomicWrite, KeepsThePrivateModeOfTheFileItReplaces) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  put(doc, "v1");
  ASSERT_EQ(chmod(doc.c_str(), 0600), 0);
  ASSERT_TRUE(atomic_write(doc, "v2", false).ok());
  struct stat st {};
  ASSERT_EQ(stat(doc.c_str(), &st), 0);
  // The rename brings in a new file with a mode of its own, so the old mode must be carried over.
  // The mask removes the file type bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(AtomicWrite, FailuresNameThePathAndLeaveNothing) {
  testing::TempDir dir;
  const std::string in_missing = dir.file("gone/essay.md");
  const Status err = atomic_write(in_missing, "x", false);
  ASSERT_FALSE(err.ok());
  // rfind from position 0 tests for a prefix; the system's reason after it is left open.
  EXPECT_EQ(err.error().rfind("vx:write-failed " + in_missing + ": ", 0), 0u) << err.error();

  // The rename fails onto a folder; the staging file is removed.
  fs::create_directory(dir.file("folder.md"));
  fs::create_directory(dir.file("folder.md/x"));
  const Status rename_err = atomic_write(dir.file("folder.md"), "x", false);
  ASSERT_FALSE(rename_err.ok());
  EXPECT_EQ(rename_err.error().rfind("vx:write-failed ", 0), 0u);
  EXPECT_TRUE(staging_files(dir.path()).empty());
  // A failed write must not record content that never reached the path.
  EXPECT_FALSE(disk_state(dir.file("folder.md")).expected);
}

// A writer killed at any moment leaves one whole version, never a torn one.
TEST(AtomicWrite, SurvivesKillAtAnyMoment) {
  testing::TempDir dir;
  const std::string doc = dir.file("essay.md");
  // The two versions differ in letter and length, so a mixture or a shortened file equals neither.
  const std::string a(200000, 'a'), b = std::string(150000, 'b') + "\n";
  // This first write means a child killed before its first rename still leaves a whole version.
  ASSERT_TRUE(atomic_write(doc, a, false).ok());
  std::mt19937 rng(42);
  for (int round = 0; round < 200; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it cannot run on into the rest of the test; only the
      // signal ends it.
      for (int i = 0;; ++i) (void)atomic_write(doc, i % 2 ? a : b, false);
    }
    // The delay runs from 200 to 3199 microseconds, so the kills land at different points of a
    // write.
    usleep(200 + rng() % 3000);
    kill(child, SIGKILL);
    // Waiting makes sure the child is gone before the file is read, and leaves no zombie behind.
    waitpid(child, nullptr, 0);
    const std::string now = slurp(doc);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
}

}  // namespace
}  // namespace plumeo::store
