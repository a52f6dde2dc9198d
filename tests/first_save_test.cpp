// The first save after opening takes what the open worked out on another
// thread (the sections hashed and their texts in the history, the walk
// order, whether the link texts are fresh) and records exactly the history
// a save doing all of it itself records: when that work is used, when it
// failed to write, when the history already holds the version. A kill
// during that work leaves the history sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "docgen.h"
#include "edges.h"
#include "parse.h"
#include "store/commands.h"
#include "store/history.h"
#include "store/internal.h"
#include "testing.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;

// A generated book: nested sections, prose, links whose texts are stale.
std::string book(size_t sections, size_t bytes) {
  return generate_document({.sections = sections, .bytes = bytes, .seed = 7});
}

// The id of the n-th section in the file.
std::string nth_id(const std::string& text, size_t n) {
  size_t at = 0;
  for (size_t i = 0; i <= n; ++i) at = text.find("<!-- vx:", at) + 8;
  return text.substr(at, 26);
}

enum class Work { used, none, write_failed };

struct Outcome {
  std::string file, texts, versions;
};

// "at" times differ between runs; nothing else may.
std::string timeless(const std::string& lines) {
  return std::regex_replace(lines, std::regex("\"at\":[0-9]+"), "\"at\":T");
}

// Opens the file, edits a section, saves, then once more in a fresh store
// (the history then holds the version opened), with the open's work as given.
Outcome open_edit_save(const testing::TempDir& dir, const std::string& text, Work work) {
  const std::string path = dir.file("book.md"), history = dir.file("book.vx/history");
  testing::put(path, text);
  if (work == Work::write_failed) fs::create_directories(history + "/texts");  // not a file: appends fail
  for (int round = 0; round < 2; ++round) {
    DocState state;
    Result<Json> opened = doc_open(state, path);
    EXPECT_TRUE(opened) << opened.error();
    if (!opened) return {};
    (void)state.locked<bool>([&](std::optional<OpenDoc>& slot) -> Result<bool> {
      if (work == Work::none) slot->open_work = {};
      else if (slot->open_work.valid()) slot->open_work.wait();
      return true;
    });
    if (work == Work::write_failed && round == 0) fs::remove(history + "/texts");
    // A link with a stale text: the save must refresh the edited body.
    const std::string body = "edited " + std::to_string(round) + ", see [old](vx://" + nth_id(text, 3) + ")\n";
    EXPECT_TRUE(node_set_body(state, nth_id(text, 5), body, std::nullopt));
    Result<Json> saved = doc_save(state, false, (*opened)["epoch"]);
    EXPECT_TRUE(saved) << saved.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {testing::slurp(path), testing::slurp(history + "/texts"), timeless(testing::slurp(history + "/versions.jsonl"))};
}

TEST(FirstSave, RecordsTheSameHistoryWithOrWithoutTheOpensWork) {
  const std::string generated = book(300, 200 << 10);
  // As a save writes it: canonical order, every link text fresh.
  Doc written = canonicalize(parse_inner(generated, "book", true), "book");
  refresh_link_titles(written);
  for (const std::string& text : {generated, serialize(written)}) {
    testing::TempDir reference_dir;
    const Outcome reference = open_edit_save(reference_dir, text, Work::none);
    ASSERT_FALSE(reference.versions.empty());
    EXPECT_EQ(reference.file.find("[old]"), std::string::npos);
    for (const Work work : {Work::used, Work::write_failed}) {
      testing::TempDir dir;
      const Outcome got = open_edit_save(dir, text, work);
      EXPECT_EQ(got.file, reference.file) << static_cast<int>(work);
      EXPECT_EQ(got.texts, reference.texts) << static_cast<int>(work);
      EXPECT_EQ(got.versions, reference.versions) << static_cast<int>(work);
    }
  }
}

// The save can come before the work is done: it waits, and the version
// opened is still recorded before the save replaces it.
TEST(FirstSave, SaveRightAfterOpenKeepsTheVersionOpened) {
  testing::TempDir dir;
  const std::string path = dir.file("book.md"), text = book(400, 1 << 20);
  testing::put(path, text);
  DocState state;
  Result<Json> opened = doc_open(state, path);
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(node_set_body(state, nth_id(text, 7), "new\n", std::nullopt));
  ASSERT_TRUE(doc_save(state, false, (*opened)["epoch"]));
  Result<std::vector<history::Version>> v = history::versions(path, nth_id(text, 7));
  ASSERT_TRUE(v) << v.error();
  ASSERT_EQ(v->size(), 2u);
  Result<std::string> before = history::document_at(path, (*v)[1].at);
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(*before, text);
}

// A process killed while its open is hashing and writing the book's texts
// leaves a history the next process reads and records into.
TEST(FirstSave, KillDuringTheOpensWorkLeavesTheHistorySound) {
  testing::TempDir dir;
  const std::string path = dir.file("book.md"), text = book(2000, 4 << 20);
  testing::put(path, text);
  for (int round = 0; round < 8; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      DocState mine;
      if (!doc_open(mine, path)) _exit(2);
      if (write(ready[1], "o", 1) != 1) _exit(3);
      for (;;) pause();
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds((round * 7919) % 40000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
  }
  DocState state;
  Result<Json> opened = doc_open(state, path);
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(node_set_body(state, nth_id(text, 9), "after the kills\n", std::nullopt));
  ASSERT_TRUE(doc_save(state, false, (*opened)["epoch"]));
  Result<std::vector<history::Version>> v = history::versions(path, nth_id(text, 9));
  ASSERT_TRUE(v) << v.error();
  ASSERT_EQ(v->size(), 2u);
  for (const history::Version& version : *v) ASSERT_TRUE(history::get(path, nth_id(text, 9), version.digest));
  Result<std::string> first = history::document_at(path, (*v)[1].at);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, text);
  Result<std::string> now = history::document_at(path, (*v)[0].at);
  ASSERT_TRUE(now) << now.error();
  EXPECT_EQ(*now, testing::slurp(path));
}

}  // namespace
}  // namespace plumeo::store
