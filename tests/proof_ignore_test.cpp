/*
 * Tests the list of ignored findings kept beside a document, a JSON array in essay.vx for
 * essay.md. ignore_add merges keys into the file and returns the new list or an error, while
 * ignore_load answers with an empty list when there is nothing usable to read. The tests cover
 * merging, damaged content, adds from several threads, and failures before and during the write.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "proof/ignore.h"
#include "testing.h"

namespace plumeo::proof {
namespace {

using testing::put;
using testing::slurp;
using List = std::vector<std::string>;

class IgnoreList : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  const std::string doc_ = dir_.file("essay.md");
  const std::string file_ = dir_.file("essay.vx/proof-ignore.json");
};

TEST_F(IgnoreList, AddsSortedWithoutDuplicatesAndWritesPrettyJson) {
  EXPECT_EQ(ignore_load(doc_), List{});
  // The steps run in order on one file, so each starts from the list the last one left. They cover
  // a key already stored, a key given twice in one call, and an empty add that changes nothing.
  struct Step {
    List add, want;
  } steps[] = {
      {{"spell:teh"}, {"spell:teh"}},
      {{"spell:teh"}, {"spell:teh"}},
      {{"zh:做为", "spell:a", "spell:a"}, {"spell:a", "spell:teh", "zh:做为"}},
      {{}, {"spell:a", "spell:teh", "zh:做为"}},
  };
  for (const Step& s : steps) {
    const Result<List> got = ignore_add(doc_, s.add);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, s.want);
    // Reading back shows that the returned list is also the stored one.
    EXPECT_EQ(ignore_load(doc_), s.want);
  }
  EXPECT_EQ(slurp(file_), "[\n  \"spell:a\",\n  \"spell:teh\",\n  \"zh:做为\"\n]");
}

TEST_F(IgnoreList, InsertsIntoAnExistingList) {
  std::filesystem::create_directories(dir_.file("essay.vx"));
  put(file_, R"(["a", "c"])");
  EXPECT_EQ(*ignore_add(doc_, {"b"}), (List{"a", "b", "c"}));
}

TEST_F(IgnoreList, AnythingButAListOfStringsReadsAsEmpty) {
  std::filesystem::create_directories(dir_.file("essay.vx"));
  // One wrong element empties the whole result: ["a", null] does not keep "a".
  for (const char* bytes : {"", "{}", "[1]", "[\"a\", null]", "not json", "\"a\""}) {
    put(file_, bytes);
    EXPECT_EQ(ignore_load(doc_), List{}) << bytes;
  }
  // mkfifo fails if the path already exists, so the file of the last round has to go first.
  std::filesystem::remove(file_);
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  EXPECT_EQ(ignore_load(doc_), List{}) << "a FIFO must not block";
}

TEST_F(IgnoreList, ConcurrentAddsLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // The keys k00 to k39 are all different, so 40 must remain. An add reads the list, changes
      // it and writes it back; two that overlapped without a lock could overwrite each other and
      // leave fewer.
      for (int i = 0; i < 10; ++i) ASSERT_TRUE(ignore_add(doc_, {"k" + std::to_string(t) + std::to_string(i)}));
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ignore_load(doc_).size(), 40u);
}

TEST_F(IgnoreList, AFailedWriteSaysWhyAndLeavesWhatWasThere) {
  // Something that is no ordinary file stands where the list goes: the write
  // must neither replace it nor leave a staging file behind.
  std::filesystem::create_directories(file_ + "/kept");
  const Result<List> r = ignore_add(doc_, {"b"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("cannot write ignore list: ")) << r.error();
  EXPECT_TRUE(std::filesystem::exists(file_ + "/kept"));
  // The one entry expected is the directory at the list's own path. A leftover staging file would
  // make it two.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.file("essay.vx"))) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(IgnoreList, FailuresBeforeAnyWrite) {
  // An ordinary file already has the sidecar's name, so the folder cannot be created.
  put(dir_.file("blocked.vx"), "a file where the folder should be");
  const Result<List> no_dir = ignore_add(dir_.file("blocked.md"), {"a"});
  ASSERT_FALSE(no_dir);
  EXPECT_TRUE(no_dir.error().starts_with("cannot create sidecar dir: ")) << no_dir.error();
  // Neither path names a file inside a folder. Adding reports that, while loading just gives an
  // empty list.
  for (const char* doc : {"", "/"}) {
    const Result<List> none = ignore_add(doc, {"a"});
    ASSERT_FALSE(none) << doc;
    EXPECT_EQ(none.error(), "document has no parent directory");
    EXPECT_EQ(ignore_load(doc), List{});
  }
}

}  // namespace
}  // namespace plumeo::proof
