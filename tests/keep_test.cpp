// Nothing a writer wrote is lost: replacing a file, undoing past new text,
// keeping mine over another program's version, and leaving a document whose
// file cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "parse.h"
#include "store/commands.h"
#include "store/external.h"
#include "store/internal.h"
#include "testing.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;
using testing::id;
using testing::put;
using testing::slurp;

// Builds a heading line that already carries its id: h(2, 2, "A") gives "## A", then the vx marker
// holding id(2), then a newline. Tests can so address sections by known ids.
std::string h(int level, int n, std::string_view title) {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) + " -->\n";
}

// One top section, id 1, with two children, ids 2 and 3, each with one line of body. The tests
// mostly edit section 2.
const std::string kDoc = h(1, 1, "Top") + "top body\n" + h(2, 2, "A") + "a body\n" + h(2, 3, "B") + "b body\n";

class Keep : public ::testing::Test {
 public:  // the table cases drive fresh fixtures of their own
  std::string path(std::string_view name = "essay.md") const { return dir_.file(name); }
  // Writes the text to disk, replacing what was there, then opens it. The returned epoch is what
  // later calls pass back to the store; after a failed open it is 0 and the failure is already
  // recorded.
  uint64_t open(const std::string& text, std::string_view name = "essay.md") {
    put(path(name), text);
    Result<Json> s = doc_open(state_, path(name));
    EXPECT_TRUE(s) << s.error();
    return s ? (*s)["epoch"].get<uint64_t>() : 0;
  }
  // Serializes the document in memory, under the store's lock, so it shows unsaved edits that the
  // file does not have. With no document open it is empty.
  std::string text() {
    std::string t;
    (void)state_.locked<bool>([&](std::optional<OpenDoc>& slot) -> Result<bool> {
      t = slot ? serialize(slot->doc) : "";
      return true;
    });
    return t;
  }
  // Every discarded or rescued .md file under a folder, with its content.
  std::vector<std::string> kept_texts(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error code keeps a missing folder from throwing: the loop then runs zero times and the
    // result is empty.
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().extension() == ".md") out.push_back(slurp(e.path().string()));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Returns the last child, which is where a newly added one is expected. The document must be
  // open and the parent must have a child.
  std::string child_of(const std::string& parent) {
    std::string found;
    (void)state_.locked<bool>([&](std::optional<OpenDoc>& slot) -> Result<bool> {
      found = slot->doc.get(parent)->children.back();
      return true;
    });
    return found;
  }

  // testing::Test leaves this pure virtual. The empty body makes Keep a concrete class, so a table
  // case can declare one as a local variable; TEST_F overrides it for the real tests.
  void TestBody() override {}

  // Declared before state_ and so destroyed after it: the folder is still there while the store
  // goes away.
  testing::TempDir dir_;
  DocState state_;
};

TEST_F(Keep, NewDocumentOverAFileKeepsTheOldBytes) {
  put(path("notes.md"), "precious words\n");
  put(path("empty.md"), "");
  Result<Json> s = doc_new(state_, path("notes"));  // the extension is added, then the file exists
  ASSERT_TRUE(s) << s.error();
  // The new document starts with a heading taken from its file name.
  EXPECT_EQ(slurp(path("notes.md")).rfind("# notes", 0), 0u);
  EXPECT_EQ(kept_texts(path("notes.vx/discarded")), std::vector<std::string>{"precious words\n"});

  ASSERT_TRUE(doc_new(state_, path("empty.md")));  // nothing to keep
  EXPECT_FALSE(fs::exists(path("empty.vx/discarded")));
}

TEST_F(Keep, NewDocumentOverTheOpenDirtyOneKeepsBothVersions) {
  open(kDoc);
  // From here memory and disk differ: the typed line stands in memory where the file still says "a
  // body".
  ASSERT_TRUE(node_set_body(state_, id(2), "typed, not yet saved\n", std::nullopt));
  ASSERT_TRUE(doc_new(state_, path()));
  const std::vector<std::string> kept = kept_texts(path("essay.vx/discarded"));
  ASSERT_EQ(kept.size(), 2u);
  // The two copies are searched together because it does not matter which of them holds which
  // version, only that both texts survive.
  EXPECT_NE((kept[0] + kept[1]).find("typed, not yet saved"), std::string::npos);
  EXPECT_NE((kept[0] + kept[1]).find("a body"), std::string::npos);
}

TEST_F(Keep, NewDocumentRefusedWhenTheOldBytesCannotBeKept) {
  put(path("notes.md"), "precious words\n");
  put(path("notes.vx"), "a file where the sidecar folder should be");
  // A std::string cannot be built from a null pointer, so XDG_DATA_HOME must be set before this
  // runs.
  const std::string xdg = std::getenv("XDG_DATA_HOME");
  put(path("not-a-folder"), "");
  // With the sidecar folder blocked above, this blocks the data home as well: a plain file stands
  // where a folder is needed.
  setenv("XDG_DATA_HOME", path("not-a-folder").c_str(), 1);
  Result<Json> s = doc_new(state_, path("notes.md"));
  // Restored before the first ASSERT, which would leave the function on failure and pass the
  // broken setting on to later tests in the process.
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().rfind("cannot keep the existing ", 0), 0u) << s.error();
  EXPECT_EQ(slurp(path("notes.md")), "precious words\n");
}

// Each case writes after a structural step, then tries to undo (or redo) it.
TEST_F(Keep, UndoAndRedoNeverDropTextWrittenSince) {
  struct Case {
    const char* name;
    bool refused;
    std::function<void(Keep&)> run;  // leaves the step to try as the last call
  };
  // Adds an empty section under section 2 and returns its id, so a case can go on to write in it.
  const auto child = [](Keep& k) {
    EXPECT_TRUE(verb_apply(k.state_, Verb{VerbKind::Child, id(2), "New", ""}, std::nullopt));
    return k.child_of(id(2));
  };
  // A heading inside the new body splits the section: section 2 keeps "a body changed", and
  // "second half" moves to a new section whose id is the one entry of newIds.
  const auto split = [](Keep& k) {
    Result<Json> r = node_set_body(k.state_, id(2), "a body changed\n## Split\nsecond half\n", std::nullopt);
    EXPECT_TRUE(r && (*r)["newIds"].size() == 1u);
    return r ? (*r)["newIds"][0].get<std::string>() : std::string();
  };
  // A step is refused when reversing it would lose words written after it. What counts is the text
  // present now: a section written in and then emptied can be undone again. Text in a section the
  // step did not touch, as with the rename, does not stand in the way.
  const std::vector<Case> cases = {
      {"undo of an added section that is still empty", false, [&](Keep& k) { child(k); }},
      {"undo of an added section written in", true,
       [&](Keep& k) { EXPECT_TRUE(node_set_body(k.state_, child(k), "new prose\n", std::nullopt)); }},
      {"undo of an added section written in, then emptied", false,
       [&](Keep& k) {
         const std::string c = child(k);
         EXPECT_TRUE(node_set_body(k.state_, c, "new prose\n", std::nullopt));
         EXPECT_TRUE(node_set_body(k.state_, c, "", std::nullopt));
       }},
      {"undo of a split whose first half was written in since", true,
       [&](Keep& k) {
         split(k);
         EXPECT_TRUE(node_set_body(k.state_, id(2), "a body changed, and more\n", std::nullopt));
       }},
      {"undo of a split whose new half was written in since", true,
       [&](Keep& k) { EXPECT_TRUE(node_set_body(k.state_, split(k), "second half, longer\n", std::nullopt)); }},
      {"undo of a split, nothing written since", false, [&](Keep& k) { split(k); }},
      {"undo of a rename, text written elsewhere", false,
       [&](Keep& k) {
         EXPECT_TRUE(verb_apply(k.state_, Verb{VerbKind::Rename, id(2), "R", ""}, std::nullopt));
         EXPECT_TRUE(node_set_body(k.state_, id(3), "b, rewritten\n", std::nullopt));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder and store for each case keep the undo history of one case out of the next.
    Keep k;
    k.open(kDoc);
    c.run(k);
    const std::string before = k.text();
    Result<Json> undone = doc_undo(k.state_, std::nullopt);
    if (c.refused) {
      ASSERT_FALSE(undone);
      EXPECT_EQ(undone.error(), "vx:undo-would-drop-text");
      // A refused undo must leave the document exactly as it was, with no half-reversed step.
      EXPECT_EQ(k.text(), before);
    } else {
      EXPECT_TRUE(undone) << undone.error();
    }
  }
}

TEST_F(Keep, RedoOfASplitRefusedAfterTheRestoredTextWasEdited) {
  open(kDoc);
  ASSERT_TRUE(node_set_body(state_, id(2), "a body changed\n## Split\nsecond half\n", std::nullopt));
  ASSERT_TRUE(doc_undo(state_, std::nullopt));
  ASSERT_TRUE(doc_redo(state_, std::nullopt));  // nothing written between: redo is free
  ASSERT_TRUE(doc_undo(state_, std::nullopt));
  // Redoing the split would put "a body changed" back over this line. The step is still on offer
  // after the edit, and is refused for the text it would drop.
  ASSERT_TRUE(node_set_body(state_, id(2), "a body, written after the undo\n", std::nullopt));
  const std::string before = text();
  EXPECT_EQ(doc_redo(state_, std::nullopt).error(), "vx:undo-would-drop-text");
  EXPECT_EQ(text(), before);
}

TEST_F(Keep, KeepingMineKeepsTheOtherProgramsVersion) {
  const uint64_t e = open(kDoc);
  ASSERT_TRUE(node_set_body(state_, id(2), "mine\n", e));
  put(path(), "their line\n");
  // A save that is not forced notices that the file no longer holds what the store last knew, and
  // leaves it alone.
  ASSERT_EQ(doc_save(state_, false, e).error(), "vx:external-change");
  ASSERT_TRUE(set_conflict_hold(state_, false, e));
  // The forced save writes our version and answers with the path of the copy it made of the other
  // one.
  Result<Json> saved = doc_save(state_, true, e);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(saved->is_string());
  EXPECT_EQ(slurp(saved->get<std::string>()), "their line\n");
  EXPECT_EQ(saved->get<std::string>().rfind(path("essay.vx/discarded/essay-"), 0), 0u);
  EXPECT_NE(slurp(path()).find("mine"), std::string::npos);
  // A forced save over our own last version keeps nothing.
  EXPECT_EQ(*doc_save(state_, true, e), Json());
}

// A document whose file refuses every write (a read-only folder, a full disk).
class Unsaveable : public Keep {
 protected:
  // The refusal is set through a free function and not held by the fixture, so it would outlast
  // the test. Clearing it here also covers a test that an ASSERT ended early.
  ~Unsaveable() override { refuse_document_writes_for_testing(std::nullopt); }
  uint64_t open_unsaveable() {
    const uint64_t e = open(kDoc);
    EXPECT_TRUE(node_set_body(state_, id(2), "unsaved words\n", e));
    // Set last, so that the document opens normally and is already dirty. The refusal names the
    // document's own path, which leaves a bundle in another folder writable.
    refuse_document_writes_for_testing(WriteRefusal{path(), "Read-only file system (os error 30)"});
    return e;
  }
  std::string discarded() const { return path("essay.vx/discarded"); }
};

TEST_F(Unsaveable, LeavingKeepsTheTextInABundleAndLetsGo) {
  struct Case {
    const char* name;
    std::function<Result<Json>(Keep&, uint64_t)> leave;
  };
  const std::vector<Case> cases = {
      {"close", [](Keep& k, uint64_t e) { return doc_close(k.state_, e); }},
      {"open another", [](Keep& k, uint64_t) {
         put(k.path("other.md"), h(1, 9, "Other"));  // needs no repair on load
         return doc_open(k.state_, k.path("other.md"));
       }},
      {"new document", [](Keep& k, uint64_t) { return doc_new(k.state_, k.path("fresh")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so each round starts by lifting the last round's refusal and
    // removing its bundle; otherwise the count of exactly one below would include older copies.
    refuse_document_writes_for_testing(std::nullopt);
    fs::remove_all(discarded());
    const uint64_t e = open_unsaveable();
    Result<Json> left = c.leave(*this, e);
    ASSERT_TRUE(left) << left.error();
    const std::vector<std::string> kept = kept_texts(discarded());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].find("unsaved words"), std::string::npos);
    // The words are in the bundle alone; the document's file still has its old text.
    EXPECT_EQ(slurp(path()).find("unsaved words"), std::string::npos);
    // Closing answers with the path of the bundle, while the other two answer with the state of
    // the document now open, which must not be the one just left.
    if (std::string(c.name) == "close") EXPECT_EQ(left->get<std::string>().rfind(discarded(), 0), 0u);
    else EXPECT_NE((*left)["path"], path());
  }
}

TEST_F(Unsaveable, RefusedWithTheSavesOwnErrorOnlyWhenNoBundleCanBeWritten) {
  const uint64_t e = open_unsaveable();
  // A plain file under this name stops the folder from being made, and the data home is blocked
  // below in the same way, so both places for a bundle fail.
  put(path("essay.vx/discarded"), "");  // no bundle beside the document
  const std::string xdg = std::getenv("XDG_DATA_HOME");
  put(path("not-a-folder"), "");
  setenv("XDG_DATA_HOME", path("not-a-folder").c_str(), 1);
  Result<Json> closed = doc_close(state_, e);
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  ASSERT_FALSE(closed);
  // The message is that of the failed save, made of the prefix, the document's path and the
  // refusal text set in open_unsaveable, and not one about the bundle.
  EXPECT_EQ(closed.error(), "vx:write-failed " + path() + ": Read-only file system (os error 30)");
  EXPECT_NE(text().find("unsaved words"), std::string::npos);  // still open, still there
}

TEST_F(Unsaveable, TheExitSaveKeepsABundleAndTheDocumentStaysDirty) {
  open_unsaveable();
  save_if_dirty(state_);
  const std::vector<std::string> kept = kept_texts(discarded());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("unsaved words"), std::string::npos);
  // Writing a bundle does not count as a save, because the file itself still lacks the text.
  EXPECT_EQ((*doc_snapshot(state_))["dirty"], true);
}

// An operation stuck on a file holds the store's lock for good: the exit
// save does not wait for it, and keeps the words as the last finished
// operation left them.
TEST_F(Keep, TheExitSaveBehindAStuckOperationKeepsTheWords) {
  // Runs the exit save while another thread sits inside locked and so holds the store's lock. One
  // promise reports that the lock is taken, the other lets the thread go.
  const auto exit_save_while_stuck = [&] {
    std::promise<void> holding, release;
    std::thread stuck([&] {
      (void)state_.locked<bool>([&](std::optional<OpenDoc>&) -> Result<bool> {
        holding.set_value();
        release.get_future().wait();
        return true;
      });
    });
    // Without this wait the save could run before the thread has the lock, and the test would
    // prove nothing.
    holding.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    save_if_dirty(state_);
    // The lock is released only after this check, so a save that waited for it would hang here
    // instead of returning within the second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    release.set_value();
    // Joined before the lambda returns, since the thread uses the two promises by reference.
    stuck.join();
  };
  const uint64_t e = open(kDoc);
  ASSERT_TRUE(node_set_body(state_, id(2), "typed before the stall\n", e));
  exit_save_while_stuck();
  const std::vector<std::string> kept = kept_texts(path("essay.vx/discarded"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("typed before the stall"), std::string::npos);
  EXPECT_EQ(slurp(path()).find("typed before the stall"), std::string::npos);  // the file was not touched

  // A clean document leaves nothing aside.
  ASSERT_TRUE(doc_save(state_, false, e));
  exit_save_while_stuck();
  // Still the one copy from the first stall: the save in between left nothing unsaved to keep.
  EXPECT_EQ(kept_texts(path("essay.vx/discarded")).size(), 1u);
}

}  // namespace
}  // namespace plumeo::store
