// Files the system did not create: FIFOs, folders, huge sparse files,
// symlinks, private modes, long names and planted links, met by the shared
// reading and writing helpers and by opening and saving a document.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <new>

#include "app/shell_commands.h"
#include "store/commands.h"
#include "store/state.h"
#include "testing.h"
#include "util/fsio.h"

namespace plumeo {
namespace {

using store::DocState;
using store::Json;
using testing::put;
using testing::slurp;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The heading already carries its id marker, so opening this text has nothing to repair there, and
// the exact comparison after a save can expect a change in the body line alone.
const std::string kDoc = "# Essay <!-- vx:" + testing::id(1) + " -->\nbody\n";

// Runs f, which must not block on a FIFO; if it does, a writer is opened
// to release it, so a fault fails the test instead of hanging the suite.
template <class F>
auto without_blocking_on(const std::string& fifo, F f) {
  // std::launch::async forces a thread of its own. Under the default policy f could be deferred,
  // and then get() would run it on the test's thread, where nothing could release it.
  auto result = std::async(std::launch::async, f);
  if (result.wait_for(10s) == std::future_status::timeout) {
    ADD_FAILURE() << "blocked on the FIFO " << fifo;
    // O_NONBLOCK keeps the rescue itself from hanging: with no reader waiting, the open fails at
    // once. With one waiting it succeeds, the reader's blocked open returns, and the close below
    // gives it end of file.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  // This waits for f to finish, also after a timeout, so whatever f writes through captured
  // references is complete when the caller looks at it.
  return result.get();
}

// A sparse file one byte over the limit: no disk space, a huge size.
std::string sparse_over_limit(const testing::TempDir& dir) {
  const std::string path = dir.file("huge.md");
  put(path, "");
  // Growing the file leaves a hole that reads as zeros. resize_file needs an existing file, which
  // is why an empty one is put there first.
  fs::resize_file(path, kMaxReadBytes + 1);
  return path;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. stat follows
// symlinks, and a failed stat gives 0, which matches none of the modes expected here.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ReadFile, OnlyOrdinaryFilesWithinTheLimit) {
  testing::TempDir dir;
  const std::string fifo = dir.file("pipe.md");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    std::string path;
    std::string error;
  } rows[] = {
      {fifo, "not an ordinary file (a FIFO)"},
      {dir.path(), "Is a directory (os error 21)"},
      {sparse_over_limit(dir), "the file is larger than the 512 MB limit"},
  };
  for (const Row& row : rows) {
    std::string error;
    // Only the first row can block on the FIFO; for the others the wrapper just adds a ten-second
    // time limit that is reported as a failure.
    const auto bytes = without_blocking_on(fifo, [&] { return read_file(row.path, error); });
    EXPECT_FALSE(bytes) << row.path;
    EXPECT_EQ(error, row.error) << row.path;
  }
  // A file that grows past the limit while it is read is refused too.
  put(dir.file("small.md"), "0123456789");
  std::string error;
  // Ten bytes against a limit of 4 are refused, and against a limit of 10 are returned whole, so a
  // file of exactly the limit is allowed.
  EXPECT_FALSE(read_file(dir.file("small.md"), error, 4));
  EXPECT_EQ(read_file(dir.file("small.md"), error, 10), "0123456789");
}

TEST(ReplaceFile, KeepsModeOwnerAndSymlinksAndPlantsNothingItFollows) {
  testing::TempDir dir;
  const std::string real = dir.file("real.md"), link = dir.file("link.md");
  put(real, "old");
  // 0640 is neither a private 0600 nor the usual 0644 of a new file, so a replacement that failed
  // to copy the old mode would show.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  // Giving a file to another user generally takes root, so ownership is checked only when the
  // tests run as root.
  if (root) {
    ASSERT_EQ(::chown(real.c_str(), 4242, 4343), 0);
  }
  // The target is relative, so it has to be resolved against the link's folder and not the current
  // directory of the process.
  fs::create_symlink("real.md", link);

  ASSERT_TRUE(replace_file(link, "new", Links::follow).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), "new");
  EXPECT_EQ(mode_of(real), 0640u);
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  if (root) {
    EXPECT_EQ(std::pair(st.st_uid, st.st_gid), std::pair(uid_t{4242}, gid_t{4343}));
  }

  // In our own folders a planted link is replaced, and its target untouched.
  ASSERT_TRUE(replace_file(link, "ours", Links::replace).ok());
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(slurp(link), "ours");
  // Still the text from the first replacement, which shows that the second one did not write
  // through the link.
  EXPECT_EQ(slurp(real), "new");

  // A dangling link names where a new file goes.
  fs::create_symlink("later.md", dir.file("dangling.md"));
  ASSERT_TRUE(replace_file(dir.file("dangling.md"), "born", Links::follow).ok());
  EXPECT_EQ(slurp(dir.file("later.md")), "born");

  // Never over a FIFO, even through a link.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", dir.file("to-pipe.md"));
  EXPECT_EQ(replace_file(dir.file("to-pipe.md"), "x", Links::follow).error(), "not an ordinary file (a FIFO)");
  // A plain rename onto the pipe's name would succeed and destroy the pipe, so the refusal alone
  // is not enough: the pipe must still be there.
  EXPECT_TRUE(fs::is_fifo(dir.file("pipe")));
}

TEST(TempBeside, ShortExclusiveNamesThatTellTheirOwner) {
  testing::TempDir dir;
  // Names at the file-name limit: 255 bytes, and 80 Chinese characters.
  std::string chinese;
  // Each character takes three bytes in UTF-8, so this name has 240 + 3 = 243 bytes. The other has
  // 252 + 3 = 255, where adding even one character to make a temporary name would fail.
  for (int i = 0; i < 80; ++i) chinese += "论";
  for (const std::string& name : {std::string(252, 'a') + ".md", chinese + ".md"}) {
    std::string error;
    const auto temp = create_temp_beside(dir.file(name), error);
    ASSERT_TRUE(temp) << name.size() << " bytes: " << error;
    ::close(temp->fd);
    const std::string temp_name = fs::path(temp->path).filename().string();
    // A name in the form of the first row below has 30 characters besides the pid, so even a
    // seven-digit pid stays under 40, however long the document's name is.
    EXPECT_LE(temp_name.size(), 40u) << temp_name;
    EXPECT_EQ(temp_owner(temp_name), ::getpid()) << temp_name;
    ASSERT_TRUE(replace_file(dir.file(name), "saved", Links::follow).ok()) << name.size() << " bytes";
    EXPECT_EQ(slurp(dir.file(name)), "saved");
  }
  std::string error;
  // Both files exist at the same time for the same target in the same process, so the two names
  // can differ only in their random-looking part, not in the pid.
  const auto a = create_temp_beside(dir.file("x.md"), error), b = create_temp_beside(dir.file("x.md"), error);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path, b->path);
  ::close(a->fd);
  ::close(b->fd);

  // The pid is given back only when the whole pattern fits: prefix, a decimal pid above zero,
  // exactly 16 hexadecimal digits and the ending. Any near miss must yield no owner.
  const struct {
    const char* name;
    std::optional<pid_t> owner;
  } rows[] = {
      {".plumeo-4242-0123456789abcdef.tmp~", 4242},
      {".plumeo-4242-0123456789abcde.tmp~", std::nullopt},   // one digit short
      {".plumeo-x42-0123456789abcdef.tmp~", std::nullopt},    // no pid
      {".plumeo-0-0123456789abcdef.tmp~", std::nullopt},      // no process
      {".plumeo-4242-0123456789abcdefg.tmp~", std::nullopt},  // not hexadecimal
      {"essay.md.4242.7.tmp~", std::nullopt},                 // a document's older form, see disk
  };
  for (const auto& row : rows) EXPECT_EQ(temp_owner(row.name), row.owner) << row.name;
}

// Each test starts with a good document open, so it can check both how a hostile path is answered
// and what the attempt did to the document already held.
class OpenHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    put(doc_, kDoc);
    ASSERT_TRUE(store::doc_open(state_, doc_));
  }
  // The open document still answers: nothing held or poisoned the store.
  void still_open() {
    const Result<Json> s = store::doc_snapshot(state_);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ((*s)["path"], doc_);
  }
  // The order matters: doc_ is built from dir_, and state_ comes last so that it is destroyed
  // before the folder it works in.
  testing::TempDir dir_;
  std::string doc_ = dir_.file("essay.md");
  DocState state_;
};

TEST_F(OpenHostile, RefusesWhatIsNotADocumentAndKeepsTheOpenOne) {
  const std::string fifo = dir_.file("pipe.md");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("pipe.md", dir_.file("to-pipe.md"));
  const std::string huge = sparse_over_limit(dir_);
  struct Row {
    std::string path;
    std::string reason;
  } rows[] = {
      {fifo, "not an ordinary file (a FIFO)"},
      {dir_.file("to-pipe.md"), "not an ordinary file (a FIFO)"},
      {dir_.path(), "Is a directory (os error 21)"},
      {huge, "the file is larger than the 512 MB limit"},
  };
  for (const Row& row : rows) {
    const Result<Json> r = without_blocking_on(fifo, [&] { return store::doc_open(state_, row.path); });
    ASSERT_FALSE(r) << row.path;
    // The reason is the one read_file gives, and the path is the one asked for: the link row is
    // reported under the link's name, not the pipe's.
    EXPECT_EQ(r.error(), "cannot read \"" + row.path + "\": " + row.reason);
    still_open();
  }
}

TEST_F(OpenHostile, RunningOutOfMemoryFailsOneCommandOnly) {
  // Throwing inside the locked function stands in for real exhaustion. The exception must come
  // back as an ordinary error with the lock released, or the snapshot in still_open could not be
  // taken.
  const Result<int> r =
      state_.locked<int>([](std::optional<store::OpenDoc>&) -> Result<int> { throw std::bad_alloc(); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "not enough memory for this command");
  still_open();
}

TEST_F(OpenHostile, SymlinkOpensAsItsTargetAndSavesThrough) {
  fs::create_directory(dir_.file("shared"));
  const std::string link = dir_.file("shared/essay.md");
  fs::create_symlink(doc_, link);
  // The link lies in another folder, so getting doc_ back as the path shows that it was resolved
  // on opening. Edits and the save then work on the target.
  const Result<Json> s = store::doc_open(state_, link);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ((*s)["path"], doc_);
  const uint64_t epoch = (*s)["epoch"];
  ASSERT_TRUE(store::node_set_body(state_, testing::id(1), "edited\n", epoch));
  ASSERT_TRUE(store::doc_save(state_, false, epoch));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(doc_), "# Essay <!-- vx:" + testing::id(1) + " -->\nedited\n");
}

// A heading without an id is repaired at once on opening: a write that
// happens without the writer doing anything.
TEST_F(OpenHostile, RepairOnOpenKeepsAPrivateModeAndLongNamesSave) {
  std::string chinese;
  for (int i = 0; i < 80; ++i) chinese += "论";
  for (const std::string& name : {std::string("private.md"), std::string(252, 'a') + ".md", chinese + ".md"}) {
    const std::string path = dir_.file(name);
    put(path, "# Needs an id\nbody\n");
    // The mode has to be set before the open, because the open itself rewrites the file.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const Result<Json> s = store::doc_open(state_, path);
    ASSERT_TRUE(s) << name.size() << " bytes: " << s.error();
    // The marker proves that the repair reached the disk; without that write the mode check below
    // would prove nothing.
    EXPECT_NE(slurp(path).find("<!-- vx:"), std::string::npos) << name.size() << " bytes";
    EXPECT_EQ(mode_of(path), 0600u) << name.size() << " bytes";
  }
}

TEST_F(OpenHostile, OpeningRemovesStagingFilesWhoseProcessIsGone) {
  // A child that has exited and been waited for yields a pid with no process behind it. The wait
  // matters, since an unreaped child still counts as existing.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips the destructors and exit handlers copied from the parent, which could otherwise
  // act on the parent's temporary folder.
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child), alive = std::to_string(::getppid());
  fs::create_directories(dir_.file("essay.vx/compile"));
  const std::vector<std::string> stale = {
      ".plumeo-" + gone + "-0123456789abcdef.tmp~",
      "essay.md." + gone + ".7.tmp~",
      "essay.vx/compile/.plumeo-" + gone + "-fedcba9876543210.tmp~",
  };
  const std::vector<std::string> kept = {
      ".plumeo-" + alive + "-0123456789abcdef.tmp~",  // its process runs
      "other.md." + gone + ".7.tmp~",                  // another document's
      "notes.tmp~",                                    // not ours
  };
  for (const auto& names : {stale, kept})
    for (const std::string& name : names) put(dir_.file(name), "partial");

  // The document was already opened in SetUp, before these files existed, so it is this second
  // open that has to find them.
  ASSERT_TRUE(store::doc_open(state_, doc_));
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir_.file(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir_.file(name))) << name;
}

TEST(ListDirNames, ANameThatIsNotUtf8IsListedAsNotOpenable) {
  testing::TempDir dir;
  put(dir.file("caf\xe9.md"), "x");
  put(dir.file("café.md"), "x");
  const Result<Json> r = list_dir(dir.path());
  ASSERT_TRUE(r) << r.error();
  const Json& entries = (*r)["entries"];
  ASSERT_EQ(entries.size(), 2u);
  int refused = 0;
  for (const Json& e : entries) {
    if (e["name"] == "café.md") {
      EXPECT_FALSE(e.contains("notOpenable"));
    } else {
      EXPECT_EQ(e["notOpenable"], "name-not-utf8");
      ++refused;
    }
    // dump() throws on a string that is not valid UTF-8, so the listing must have turned the lone
    // 0xE9 byte into valid text.
    EXPECT_NO_THROW((void)e.dump()) << "lossless JSON text";
  }
  EXPECT_EQ(refused, 1);
}

}  // namespace
}  // namespace plumeo
