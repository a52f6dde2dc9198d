/*
 * Runs the compile and export commands on a small document on disk and checks three things after
 * each: the answer, the files left behind and the journal's last line. The fixture writes and
 * opens essay.md before each test, and the commands then work through the shared DocState. Failing
 * cases also check that the source, or whatever stood at the target, is as it was.
 */
#include "store/compile_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "export/commands.h"
#include "store/commands.h"
#include "testing.h"

namespace plumeo::store {
namespace {

using testing::put;
using testing::slurp;

namespace fs = std::filesystem;
using exporter::doc_export;
using testing::id;


// The journal's lines as JSON values, without their time stamps.
std::vector<nlohmann::json> journal(const std::string& sidecar) {
  // A journal that does not exist gives an empty list, because getline fails at once.
  std::vector<nlohmann::json> lines;
  std::ifstream in(sidecar + "/journal.jsonl");
  for (std::string line; std::getline(in, line);) {
    nlohmann::json j = nlohmann::json::parse(line);
    j.erase("ts");
    lines.push_back(std::move(j));
  }
  return lines;
}

const std::string kDoc = "# Top <!-- vx:" + id(1) + " -->\n三个字😀[^a]\n[^a]: note\n";
// The id comment is gone and the label `a` has become 1. The text has 28 characters but 29 UTF-16
// units, as the emoji takes two; the journal counts the first, the map the second.
const std::string kCompiled = "# Top\n\n三个字😀[^1]\n\n[^1]: note\n";

class CompileCommands : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test's body from running, so the tests can rely on an open
  // document.
  void SetUp() override {
    put(doc_, kDoc);
    ASSERT_TRUE(doc_open(state_, doc_));
  }
  bool dirty() { return (*doc_snapshot(state_))["dirty"]; }

  // Declared first because the two paths below are made from it, and destroyed last, so the folder
  // outlives the open document.
  testing::TempDir dir_;
  std::string doc_ = dir_.file("essay.md");
  std::string sidecar_ = dir_.file("essay.vx");
  DocState state_;
};

TEST(CompileCommandsClosed, EveryCommandNeedsAnOpenDocument) {
  DocState state;
  EXPECT_EQ(doc_compile(state).error(), "no document open");
  EXPECT_EQ(doc_compiled_text(state).error(), "no document open");
  EXPECT_EQ(doc_export(state, "/tmp/x.md").error(), "no document open");
}

TEST_F(CompileCommands, CompileAnswersAndLeavesSidecarCopiesAndJournal) {
  const Result<Json> r = doc_compile(state_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["text"], kCompiled);
  // The heading takes 7 units with its empty line and the prose 10 with its line end, which gives
  // 17. Unit 17 is the empty line before the notes and belongs to no range; the note fills 18 to
  // 29.
  const std::string map =
      R"([{"start":0,"end":17,"node":")" + id(1) + R"("},{"start":18,"end":29,"node":")" + id(1) + R"("}])";
  EXPECT_EQ((*r)["ranges"].dump(), map);
  EXPECT_EQ(slurp(sidecar_ + "/compile/latest.md"), kCompiled);
  EXPECT_EQ(slurp(sidecar_ + "/compile/map.json"), map);
  const auto lines = journal(sidecar_);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), (nlohmann::json{{"ev", "compile"}, {"node", "root"}, {"chars", 28}}));
  EXPECT_FALSE(dirty());
}

TEST_F(CompileCommands, CompileSucceedsWhenTheSidecarCannotBeWritten) {
  // With an ordinary file in the folder's place, no copy can be written below it. The copies are
  // extras, so the command must still answer with the text.
  fs::remove_all(sidecar_);
  put(sidecar_, "a file where the folder should be");
  const Result<Json> r = doc_compile(state_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["text"], kCompiled);
}

TEST_F(CompileCommands, CompiledTextIsTheTextAlone) {
  const std::size_t lines_before = journal(sidecar_).size();
  EXPECT_EQ(*doc_compiled_text(state_), Json(kCompiled));
  // Unlike doc_compile, this command leaves no trace: no journal line and no compile folder.
  EXPECT_EQ(journal(sidecar_).size(), lines_before);
  EXPECT_FALSE(fs::exists(sidecar_ + "/compile"));
}

TEST_F(CompileCommands, ExportWritesTheFileAndJournals) {
  const std::string target = dir_.file("essay-compiled.md");
  const Result<Json> r = doc_export(state_, target);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Json(target));
  EXPECT_EQ(slurp(target), kCompiled);
  EXPECT_EQ(journal(sidecar_).back(),
            (nlohmann::json{{"ev", "export"}, {"node", "root"}, {"to", target}, {"chars", 28}}));
  EXPECT_FALSE(dirty());
}

TEST_F(CompileCommands, ExportOverTheSourceSpelledAnotherWayIsRefused) {
  // The folder has to exist for "sub/.." to resolve on disk.
  fs::create_directory(dir_.file("sub"));
  fs::create_symlink(doc_, dir_.file("link.md"));
  // None of these spellings equals doc_ as text, so comparing strings would let the export
  // overwrite the source.
  for (const std::string& same :
       {dir_.path() + "/./essay.md", dir_.path() + "/sub/../essay.md", dir_.file("link.md")}) {
    EXPECT_EQ(doc_export(state_, same).error(), "vx:export-over-source") << same;
    EXPECT_EQ(slurp(doc_), kDoc) << same;
  }
}

// The export's own code with the write's account: the save's code would say
// the document's change was lost, and nothing of the document was written.
TEST_F(CompileCommands, ExportFailureIsTheExportsOwnWithTheWritesMessage) {
  const std::string target = dir_.file("missing/out.md");
  const Result<Json> r = doc_export(state_, target);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("vx:export-write-failed " + target + ": ")) << r.error();
}

TEST_F(CompileCommands, ExportRefusesToReplaceWhatIsNotAFile) {
  // Opening a FIFO for writing blocks while it has no reader, and renaming a file over it would
  // remove it, so its kind must be found out before the write.
  const std::string fifo = dir_.file("pipe.md");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir_.file("to-pipe.md"));
  for (const std::string& target : {fifo, dir_.file("to-pipe.md")}) {
    // The message names the target as the caller gave it, even where the link was followed to
    // learn its kind.
    EXPECT_EQ(doc_export(state_, target).error(),
              "vx:export-write-failed " + target + ": not an ordinary file (a FIFO)");
    EXPECT_TRUE(fs::is_fifo(fifo)) << target;
  }
}

// A link planted in the sidecar, at the copies or at the names once used to
// stage them, leads no write out of the folder.
TEST_F(CompileCommands, PlantedLinksInTheSidecarAreReplacedNotFollowed) {
  const std::string victim = dir_.file("victim.txt"), compiled = sidecar_ + "/compile";
  put(victim, "keep");
  fs::create_directories(compiled);
  for (const char* name : {"latest.md", ".latest.md.tmp", ".map.json.tmp"})
    fs::create_symlink(victim, compiled + "/" + name);
  ASSERT_TRUE(doc_compile(state_));
  EXPECT_EQ(slurp(victim), "keep");
  // The link's own name now holds an ordinary file; the write replaced the link and left its
  // target alone.
  EXPECT_FALSE(fs::is_symlink(compiled + "/latest.md"));
  EXPECT_EQ(slurp(compiled + "/latest.md"), kCompiled);
  EXPECT_TRUE(fs::exists(compiled + "/map.json"));
}

}  // namespace
}  // namespace plumeo::store
