/*
 * Drives the document store against real files in a temporary folder and checks three things side
 * by side: the answer of a call, the tree in memory and the bytes on disk. A typical test writes a
 * file, opens it into a DocState, edits sections by id, then saves, closes or undoes. Calls name
 * the open document by its epoch, or pass nullopt where the call accepts whatever is open. The
 * Store fixture keeps the folder and state that its helpers share. Rescue builds on it and starts
 * from a refused save, which leaves the document held until its text is put into a bundle.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <functional>

#include <filesystem>
#include <fstream>
#include <thread>

#include "parse.h"
#include "store/commands.h"
#include "store/disk.h"
#include "store/external.h"
#include "store/internal.h"
#include "store/rescue.h"
#include "testing.h"

namespace plumeo::store {
namespace {

using testing::put;
using testing::slurp;

namespace fs = std::filesystem;
using testing::id;


// Gives a heading line exactly as the store writes it: h(2, 2, "A") is "## A <!-- vx:", then
// id(2), then " -->" and a newline. Flags follow the id directly, so they must bring their own
// leading space, as in " aside".
std::string h(int level, int n, std::string_view title, std::string_view flags = "") {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) +
         std::string(flags) + " -->\n";
}

class Store : public ::testing::Test {
 protected:
  // The default name shows up in expectations: the root's title is the file name without its
  // extension, "essay", and the sidecar folder is essay.vx.
  std::string path(std::string_view name = "essay.md") const { return dir_.file(name); }

  // Opens a file with the given text; returns the snapshot.
  Json open(const std::string& text, std::string_view name = "essay.md") {
    // The file is replaced before the store is called. If a dirty document is open under the same
    // name, its release then meets a foreign version.
    put(path(name), text);
    Result<Json> s = doc_open(state_, path(name));
    // EXPECT rather than ASSERT, because a fatal gtest check needs a function returning void. A
    // failed open is recorded, the test goes on, and the caller gets null JSON.
    EXPECT_TRUE(s) << s.error();
    return s ? *s : Json();
  }
  // Needs an open document, since the result is used unchecked. Asking also moves the snapshot's
  // rev on, but leaves the epoch as it was.
  uint64_t epoch() { return (*doc_snapshot(state_))["epoch"]; }
  // A copy of the open document's state, for before/after comparisons.
  struct Seen {
    std::string text;
    // Only the number of steps is kept, so one step swapped for another would not show.
    size_t undo, redo;
    bool dirty;
  };
  Seen seen() {
    Seen s{};
    (void)state_.locked<bool>([&](std::optional<OpenDoc>& slot) -> Result<bool> {
      // Taken inside one locked call, so the four values belong to the same moment. A document
      // must be open, as the slot is used unchecked.
      s = {serialize(slot->doc), slot->undo.size(), slot->redo.size(), slot->dirty};
      return true;
    });
    return s;
  }
  // The checks are not fatal, so one failure reports every field that differs, labelled with what.
  void expect_unchanged(const Seen& a, const char* what) {
    const Seen b = seen();
    EXPECT_EQ(a.text, b.text) << what;
    EXPECT_EQ(a.undo, b.undo) << what;
    EXPECT_EQ(a.redo, b.redo) << what;
    EXPECT_EQ(a.dirty, b.dirty) << what;
  }
  // Copies the whole tree while the state is locked and returns a reference to the copy. Reads
  // then need no lock, but they show the tree as of this call, and the next call replaces the
  // copy.
  const Doc& doc() {
    (void)state_.locked<bool>([&](std::optional<OpenDoc>& slot) -> Result<bool> {
      doc_copy_ = slot->doc;
      return true;
    });
    return doc_copy_;
  }

  // Declared before state_, so it is destroyed after it: the folder is still there while the store
  // shuts down.
  testing::TempDir dir_;
  DocState state_;
  Doc doc_copy_;
};

// Four nodes once read: the root with "intro" as its body, Top under it, and A and B under Top. It
// is already in the store's own written form, so opening it changes nothing and tests can compare
// the file with it byte for byte.
const std::string kTwo = "intro\n" + h(1, 1, "Top") + "top body\n" + h(2, 2, "A") + "a body\n" + h(2, 3, "B") + "b body\n";

TEST_F(Store, OpenGivesSnapshotAndEpochsGrow) {
  const Json s = open(kTwo);
  EXPECT_EQ(s["path"], path());
  EXPECT_EQ(s["rootId"], "root");
  EXPECT_EQ(s["dirty"], false);
  ASSERT_EQ(s["nodes"].size(), 4u);
  EXPECT_EQ(s["nodes"][0]["title"], "essay");
  std::vector<std::string> keys;
  for (auto& [k, v] : s.items()) keys.push_back(k);
  // The order counts too: an object that sorted its keys would put "dirty" first.
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "rootId", "epoch", "rev", "dirty", "nodes", "edges"}));

  const Json again = *doc_snapshot(state_);
  EXPECT_EQ(again["epoch"], s["epoch"]);
  // Two snapshots of an unedited document share the epoch but not the rev. The epoch changes with
  // the opening of a document.
  EXPECT_GT(again["rev"].get<uint64_t>(), s["rev"].get<uint64_t>());
  const Json other = open("# X\n", "other.md");
  EXPECT_GT(other["epoch"].get<uint64_t>(), s["epoch"].get<uint64_t>());
  EXPECT_NE(slurp(path("essay.vx/journal.jsonl")).find("\"ev\":\"open\""), std::string::npos);
}

TEST_F(Store, OpenFailuresKeepTheOpenDocument) {
  open(kTwo);
  Result<Json> missing = doc_open(state_, path("missing.md"));
  ASSERT_FALSE(missing);
  // rfind with position 0 tests for a prefix, so the system's own wording after the colon is left
  // open.
  EXPECT_EQ(missing.error().rfind("cannot read \"" + path("missing.md") + "\": ", 0), 0u) << missing.error();
  // These two bytes are not valid UTF-8, so the file exists and can be read but is still refused.
  put(path("bad.md"), "\xff\xfe");
  ASSERT_FALSE(doc_open(state_, path("bad.md")));
  EXPECT_EQ((*doc_snapshot(state_))["path"], path());
}

TEST_F(Store, LoadWritesRepairsAtOnce) {
  // The expected piece must be in the file straight after the open, with no save in between. For
  // the inbox case, " 收集箱 " loses its outer spaces and its flags grow from "aside" to "aside
  // role=inbox".
  struct Case {
    const char* name;
    std::string text;
    std::string expected_in_file;
  } cases[] = {
      {"ids inserted", "# Plain\n", "# Plain <!-- vx:"},
      {"inbox adopted", h(1, 1, "T") + h(2, 2, " 收集箱 ", " aside"), "收集箱 <!-- vx:" + id(2) + " aside role=inbox -->"},
      {"old tier", h(1, 1, "T", " epi=假设"), "<!-- vx:" + id(1) + " epi=hypothesis -->"},
      {"roles repaired", h(1, 1, "T", " role=grave"), "<!-- vx:" + id(1) + " aside role=grave -->"},
  };
  for (const Case& c : cases) {
    // The cases share one path. That works because each open leaves a clean document, so the next
    // one has no edits to save over the new text.
    const Json s = open(c.text);
    EXPECT_NE(slurp(path()).find(c.expected_in_file), std::string::npos) << c.name << "\n" << slurp(path());
    EXPECT_EQ(s["dirty"], false) << c.name;
    EXPECT_TRUE(testing::canonical(doc(), "essay")) << c.name;
  }
}

TEST_F(Store, DocNew) {
  Result<Json> s = doc_new(state_, path("notes"));
  ASSERT_TRUE(s) << s.error();
  // Eight characters are "# notes " with the space that comes before the id mark, so the title is
  // known to end there. The ".md" was added by the store.
  EXPECT_EQ(slurp(path("notes.md")).substr(0, 8), "# notes ");
  EXPECT_EQ((*s)["nodes"][0]["title"], "notes");
  EXPECT_EQ((*s)["path"], path("notes.md"));

  // Over the open, dirty document: the new file wins, the old tree is not written over it.
  open(kTwo);
  ASSERT_TRUE(node_set_body(state_, id(2), "typed\n", std::nullopt));
  Result<Json> fresh = doc_new(state_, path());
  ASSERT_TRUE(fresh) << fresh.error();
  // The root and one heading, against the four nodes of the document it replaced.
  EXPECT_EQ((*fresh)["nodes"].size(), 2u);
  EXPECT_EQ(slurp(path()).find("typed"), std::string::npos);
}

TEST_F(Store, CloseAndEpochRule) {
  // With nothing open, a close without an epoch is refused, while one that names an epoch succeeds
  // with null, so closing twice does no harm.
  EXPECT_EQ(doc_close(state_, std::nullopt).error(), "vx:stale-document");
  EXPECT_EQ(*doc_close(state_, 7), Json());
  EXPECT_EQ(doc_snapshot(state_).error(), "no document open");
  open(kTwo);
  const uint64_t e = epoch();
  EXPECT_EQ(doc_close(state_, e + 1).error(), "vx:stale-document");
  // Save refuses a missing epoch, unlike verb_apply below, which takes nullopt to mean the
  // document that is open.
  EXPECT_EQ(doc_save(state_, false, std::nullopt).error(), "vx:stale-document");
  // A Verb holds the kind, the section, the new title and the destination of a move; parts a kind
  // does not use stay empty.
  EXPECT_EQ(verb_apply(state_, Verb{VerbKind::Rename, id(2), "X", ""}, e + 1).error(), "vx:stale-document");
  EXPECT_TRUE(verb_apply(state_, Verb{VerbKind::Rename, id(2), "X", ""}, std::nullopt));
  Result<Json> closed = doc_close(state_, e);
  ASSERT_TRUE(closed) << closed.error();
  // Null means that no bundle had to be written; a close that rescues text returns the bundle's
  // path instead.
  EXPECT_EQ(*closed, Json());
  EXPECT_NE(slurp(path()).find("## X <!--"), std::string::npos);  // the dirty document was saved first
}

TEST_F(Store, Saving) {
  open(kTwo);
  const uint64_t e = epoch();
  put(path(), "clean and changed outside\n");
  EXPECT_EQ(*doc_save(state_, false, e), Json());  // clean: nothing written, nothing checked
  EXPECT_EQ(slurp(path()), "clean and changed outside\n");
  // Force also skips the test for a clean document, so the outside text is overwritten with the
  // tree from memory.
  ASSERT_TRUE(doc_save(state_, true, e));  // force writes the in-memory version
  EXPECT_EQ(slurp(path()), kTwo);

  ASSERT_TRUE(node_set_body(state_, id(2), "edited\n", e));
  put(path(), "theirs\n");
  // The refusal itself changes the state: from here the document is held, which is why even a
  // forced save and a capture fail below with a different error.
  EXPECT_EQ(doc_save(state_, false, e).error(), "vx:external-change");
  EXPECT_EQ(slurp(path()), "theirs\n");
  EXPECT_EQ(doc_save(state_, true, e).error(), "vx:conflict-held");
  EXPECT_EQ(doc_capture(state_, "idea", "idea", e).error(), "vx:conflict-held");
}

TEST_F(Store, DeletedFileIsAnExternalChange) {
  open(kTwo);
  ASSERT_TRUE(node_set_body(state_, id(2), "edited\n", std::nullopt));
  // A missing file counts as a foreign version. The save must not quietly create it again.
  fs::remove(path());
  EXPECT_EQ(doc_save(state_, false, epoch()).error(), "vx:external-change");
  EXPECT_FALSE(fs::exists(path()));
}

TEST_F(Store, VerbRefusalsChangeNothing) {
  open(kTwo);
  // One copy serves for the whole test, because none of the refused calls may change anything.
  const Seen before = seen();
  struct Case {
    Verb verb;
    std::string error;
  } cases[] = {
      {{VerbKind::Delete, id(2), "", ""}, "permanent delete applies inside the graveyard only"},
      {{VerbKind::Rename, "root", "X", ""}, "rename the file to retitle the document"},
  };
  for (const Case& c : cases) {
    Result<Json> r = verb_apply(state_, c.verb, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    expect_unchanged(before, c.error.c_str());
  }
  // Body edits and graveyard moves have their own entry points and refusals, so they are checked
  // apart from the verbs.
  EXPECT_EQ(node_set_body(state_, "nope", "x", std::nullopt).error(), "unknown node nope");
  EXPECT_EQ(node_graveyard(state_, "root", std::nullopt).error(), "cannot graveyard the root");
  expect_unchanged(before, "body and graveyard refusals");
}

// Refused on an edit that re-reads the whole document (the first after
// opening) and on one that replaces the body alone (any later one).
TEST_F(Store, EmbedCycleIsRefused) {
  // The file opened below has section 1 embedding 2, 2 embedding 3, and 3 embedding nothing.
  // Putting embed1 into 2 closes 1 → 2 → 1, into 3 closes 1 → 2 → 3 → 1, and into 1 makes it embed
  // itself.
  const std::string embed1 = "![a](vx://" + id(1) + ")\n", embed2 = "![b](vx://" + id(2) + ")\n";
  const std::string embed3 = "![c](vx://" + id(3) + ")\n";
  struct Case {
    const char* name;
    bool warmed;  // an edit has run since opening
    int node;
    std::string body;
  } cases[] = {
      {"two sections, first edit", false, 2, embed1},
      {"two sections, later edit", true, 2, embed1},
      {"three sections, later edit", true, 3, embed1},
      {"a section embedding itself, later edit", true, 1, "text\n" + embed1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file name for each case gives a fresh opening, so the first edit after it really is
    // the first.
    open(h(1, 1, "A") + embed2 + h(1, 2, "B") + embed3 + h(1, 3, "C") + "c\n", "cycle" + std::to_string(++n) + ".md");
    if (c.warmed) {
      // Section 3 already has this body, so the edit only uses up the first-edit path and leaves
      // the text the same.
      ASSERT_TRUE(node_set_body(state_, id(3), "c\n", std::nullopt));
    }
    const Seen before = seen();
    Result<Json> r = node_set_body(state_, id(c.node), c.body, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("embed cycle: ", 0), 0u) << r.error();
    EXPECT_NE(r.error().find(" → "), std::string::npos);
    // The edit that follows makes 1 embed both 2 and 3 while 2 still embeds 3. Section 3 is then
    // reached in two ways, but nothing leads back, so it must be accepted.
    expect_unchanged(before, "cycle");
    // An embed that closes no cycle still lands.
    EXPECT_TRUE(node_set_body(state_, id(1), embed2 + embed3, std::nullopt));
  }
}

// Each save brings link texts up to their targets' titles, whatever changed
// since the last one: an edited body, a renamed target, an unrelated body.
TEST_F(Store, SavesKeepLinkTextsToTitles) {
  // The tail of a link to section 1; a test puts "[" and some link text in front of it.
  const std::string to_a = "](vx://" + id(1) + ")";
  open(h(1, 1, "A") + "a\n" + h(1, 2, "B") + "see [old" + to_a + "\n" + h(1, 3, "C") + "c\n");
  // The steps run in order on one document, so each expected body includes what earlier steps did.
  // After the rename, both links in B read "Alpha" although B itself was not edited.
  struct Step {
    const char* name;
    std::function<bool()> edit;
    std::string b_body;  // B's body in the file after the save
  } steps[] = {
      {"the first save", [] { return true; }, "see [A" + to_a + "\n"},
      {"a stale link typed", [&] { return bool(node_set_body(state_, id(2), "see [A" + to_a + " and [zzz" + to_a + "\n", epoch())); },
       "see [A" + to_a + " and [A" + to_a + "\n"},
      {"the target renamed", [&] { return bool(verb_apply(state_, Verb{VerbKind::Rename, id(1), "Alpha", ""}, epoch())); },
       "see [Alpha" + to_a + " and [Alpha" + to_a + "\n"},
      {"another body edited", [&] { return bool(node_set_body(state_, id(3), "c2\n", epoch())); },
       "see [Alpha" + to_a + " and [Alpha" + to_a + "\n"},
      {"a link typed to a section added since", [&] {
         return bool(verb_apply(state_, Verb{VerbKind::Add, id(3), "D", ""}, epoch())) &&
                bool(node_set_body(state_, id(2), "[x](vx://" + id(1) + ")\n", epoch()));
       }, "[Alpha" + to_a + "\n"},
  };
  for (Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(step.edit());
    // Forced because the first step edits nothing, and a plain save of a clean document writes
    // nothing, which would leave "[old" in the file.
    ASSERT_TRUE(doc_save(state_, true, epoch()));
    const std::string text = slurp(path());
    // Heading and body are searched as one piece, so the body must follow B's heading directly.
    EXPECT_NE(text.find(h(1, 2, "B") + step.b_body), std::string::npos) << text;
  }
}

// A save writes the tree as it stands after any mix of edits, each save
// after the last: the written order is reused only while no section moved.
TEST_F(Store, EverySaveWritesTheTreeAsItStands) {
  open(h(1, 1, "A") + "a\n" + h(2, 2, "B") + "b\n" + h(1, 3, "C") + "c\n" + h(2, 4, "D") + "d\n");
  // The steps build on each other. Some change only text, others change which sections exist or
  // where they stand, and body edits come after both kinds, where a stale order would show. The
  // undo and redo act on the newest step, the added F.
  struct Step {
    const char* name;
    std::function<bool()> edit;
  } steps[] = {
      {"nothing yet", [] { return true; }},
      {"one body", [&] { return bool(node_set_body(state_, id(2), "b2\n", epoch())); }},
      {"two bodies", [&] {
         return node_set_body(state_, id(1), "a2\n", epoch()) && node_set_body(state_, id(4), "d2\n", epoch());
       }},
      {"a rename", [&] { return bool(verb_apply(state_, Verb{VerbKind::Rename, id(3), "C2", ""}, epoch())); }},
      {"a move", [&] { return bool(verb_apply(state_, Verb{VerbKind::Move, id(2), "", id(3)}, epoch())); }},
      {"a body after the move", [&] { return bool(node_set_body(state_, id(2), "moved\n", epoch())); }},
      {"a heading typed into a body", [&] { return bool(node_set_body(state_, id(4), "d\n## E\ne\n", epoch())); }},
      {"a section added", [&] { return bool(verb_apply(state_, Verb{VerbKind::Add, id(1), "F", ""}, epoch())); }},
      {"undone", [&] { return bool(doc_undo(state_, epoch())); }},
      {"redone", [&] { return bool(doc_redo(state_, epoch())); }},
      {"a section to the graveyard", [&] { return bool(node_graveyard(state_, id(1), epoch())); }},
      {"a body after all that", [&] { return bool(node_set_body(state_, id(3), "c3\n", epoch())); }},
  };
  for (Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(step.edit());
    // Not forced, so the first step writes nothing: the file must already equal the tree after the
    // open.
    ASSERT_TRUE(doc_save(state_, false, epoch()));
    // The file is compared with a full serialization of the current tree, so a section that was
    // left out, doubled or misplaced by a reused order fails here.
    EXPECT_EQ(slurp(path()), serialize(doc()));
  }
}

// A book is written a buffer at a time, on another thread: a write that fails
// part way (the file-size limit, which fails writes as a full disk does),
// early, on that thread or in the last buffer, fails the save with the
// system's error and leaves the file as it was; the next save writes it all.
TEST_F(Store, ABookWhoseWriteFailsPartWayKeepsItsFile) {
  std::string text;
  // A section takes 1,044 bytes, so it needs about 3,000 of them to pass 3 MiB. id() repeats after
  // 100 numbers, so the text holds duplicate ids, and the file is read back after the open instead
  // of being assumed equal to this text.
  for (int i = 1; text.size() < (3u << 20); ++i) text += h(1, i, "S") + std::string(1000, 'x') + "\n";
  open(text);
  const std::string on_disk = slurp(path());  // the open may have written repairs
  // Longer than the 1,000 characters it replaces, so the edited file outgrows the old one. With
  // the old size as the limit, only the last couple of hundred bytes fail.
  const std::string edited(1200, 'y');
  const struct {
    const char* name;
    // In bytes: 64 stops the write at its start, 3 << 19 is 1.5 MiB and so about half way, and the
    // old file's size stops it just before the end.
    rlim_t limit;
  } cases[] = {{"in the first buffer", 64}, {"on the writing thread", 3u << 19}, {"in the last buffer", on_disk.size()}};
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write return an error that the store can report.
  signal(SIGXFSZ, SIG_IGN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(node_set_body(state_, id(2), edited + c.name + "\n", epoch()));
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = c.limit;
    setrlimit(RLIMIT_FSIZE, &small);
    const Result<Json> failed = doc_save(state_, false, epoch());
    // Put back before the first check, since a failed ASSERT leaves the test and the limit holds
    // for the whole process.
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "vx:write-failed " + path() + ": File too large (os error 27)");
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of 3 MiB.
    EXPECT_TRUE(slurp(path()) == on_disk) << "the file changed";
    EXPECT_TRUE(seen().dirty);
    // The new text goes to a temporary file beside the document, and a failed save has to remove
    // it.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      EXPECT_FALSE(entry.path().string().ends_with(".tmp~")) << entry.path() << " is left";
  }
  signal(SIGXFSZ, SIG_DFL);
  // Succeeds without force: a failed write leaves the document dirty but not held, unlike a
  // foreign change.
  ASSERT_TRUE(doc_save(state_, false, epoch()));
  EXPECT_TRUE(slurp(path()) == serialize(doc())) << "the file is not the tree";
  EXPECT_FALSE(seen().dirty);
}

// After a save the store knows the file by the text it wrote, kept as the
// sections it wrote: every other program's change to the file must still be
// found, and the writer's later edits (not yet saved) must not look like one.
TEST(SavedText, ChangesByOthersAreFoundAfterASave) {
  const std::string text = "intro\n" + h(1, 1, "Top") + "top body\n" + h(2, 2, "A") + "a body\n";
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> outside;  // what another program does after our save
    // Whether the store must report a change. It goes by content, so the same bytes written again
    // do not count, though the file's time may differ.
    bool changed;
  } cases[] = {
      {"nothing", [](const std::string&) {}, false},
      {"the same bytes written anew", [](const std::string& p) { put(p, slurp(p)); }, false},
      {"one byte changed", [](const std::string& p) {
         std::string t = slurp(p);
         // Flips one bit in the middle, so the length stays the same and only a look at the
         // content can find it.
         t[t.size() / 2] ^= 1;
         put(p, t);
       }, true},
      {"one byte cut from the end", [](const std::string& p) { put(p, slurp(p).substr(0, slurp(p).size() - 1)); }, true},
      {"one byte added", [](const std::string& p) { put(p, slurp(p) + "x"); }, true},
      {"emptied", [](const std::string& p) { put(p, ""); }, true},
      {"removed", [](const std::string& p) { fs::remove(p); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Folder and state are new for each case, so a document held in one case cannot affect the
    // next.
    testing::TempDir dir;
    DocState state;
    const std::string path = dir.file("essay.md");
    put(path, text);
    Result<Json> opened = doc_open(state, path);
    ASSERT_TRUE(opened);
    const uint64_t epoch = (*opened)["epoch"];
    ASSERT_TRUE(node_set_body(state, id(2), "saved\n", std::nullopt));
    Result<Json> first = doc_save(state, false, epoch);
    ASSERT_TRUE(first) << first.error();
    const std::string saved = slurp(path);
    // An edit after the save changes the tree the saved text was taken from.
    ASSERT_TRUE(node_set_body(state, id(2), "edited after the save\n", std::nullopt));
    c.outside(path);
    // Recorded before the store looks at the file, to prove later that a refused save left it
    // alone. "(gone)" stands for a missing file, which must stay missing.
    const std::string theirs = fs::exists(path) ? slurp(path) : "(gone)";
    // Two layers: the Result says whether the check could be made, the optional inside it whether
    // a change was found.
    Result<std::optional<uint64_t>> held = hold_if_external_change(state, path);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->has_value(), c.changed);
    Result<Json> save = doc_save(state, false, epoch);
    if (c.changed) {
      EXPECT_FALSE(save);
      EXPECT_EQ(fs::exists(path) ? slurp(path) : "(gone)", theirs);
    } else {
      EXPECT_TRUE(save) << save.error();
      EXPECT_NE(slurp(path), saved);
      EXPECT_NE(slurp(path).find("edited after the save"), std::string::npos);
      // The text is kept with the open document, not beyond it.
      EXPECT_FALSE(disk_state(path).known_text.expired());
      ASSERT_TRUE(doc_close(state, epoch));
      // known_text does not own the text. Once the close has dropped the open document, nothing
      // else may keep it alive.
      EXPECT_TRUE(disk_state(path).known_text.expired());
    }
  }
}

TEST_F(Store, BodyEdits) {
  open(kTwo);
  Result<Json> plain = node_set_body(state_, id(2), "new text\n", std::nullopt);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ((*plain)["structureChanged"], false);
  EXPECT_EQ((*plain)["newIds"], Json::array());
  EXPECT_EQ((*plain)["snapshot"]["dirty"], true);
  // Plain typing makes the document dirty but adds no undo step.
  EXPECT_EQ(seen().undo, 0u);

  // The typed heading line turns the rest of the text into a section of its own. That changes the
  // structure, so this edit does add an undo step and reports the new id.
  Result<Json> split = node_set_body(state_, id(2), "x\n## Added\nmore\n", std::nullopt);
  ASSERT_TRUE(split) << split.error();
  EXPECT_EQ((*split)["structureChanged"], true);
  ASSERT_EQ((*split)["newIds"].size(), 1u);
  EXPECT_EQ(seen().undo, 1u);
  EXPECT_TRUE(doc().get((*split)["newIds"][0].get<std::string>()));
  EXPECT_NE(slurp(path("essay.vx/journal.jsonl")).find("split-by-edit"), std::string::npos);
}

TEST_F(Store, GraveyardAndPermanentDelete) {
  open(kTwo);
  Result<Json> g = node_graveyard(state_, id(2), std::nullopt);
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ((*g)["focus"], id(2));
  // The text had no graveyard, so the first move into it must have created one.
  const std::optional<std::string> grave = role_node(doc(), NodeRole::Grave);
  ASSERT_TRUE(grave);
  EXPECT_EQ(doc().get(*grave)->title, "坟场");
  EXPECT_TRUE(doc().is_in_subtree(id(2), *grave));
  EXPECT_EQ(node_graveyard(state_, id(2), std::nullopt).error(), "already in the graveyard");
  EXPECT_EQ(node_graveyard(state_, *grave, std::nullopt).error(), "vx:role-node-fixed");

  // The same verb is refused for a section outside the graveyard; here it is allowed because A was
  // moved there first.
  ASSERT_TRUE(verb_apply(state_, Verb{VerbKind::Delete, id(2), "", ""}, std::nullopt));
  EXPECT_FALSE(doc().get(id(2)));
  ASSERT_TRUE(doc_undo(state_, std::nullopt));
  EXPECT_TRUE(doc().get(id(2)));
  ASSERT_TRUE(doc_undo(state_, std::nullopt));  // one undo removes the move and the new graveyard
  EXPECT_FALSE(role_node(doc(), NodeRole::Grave));
  // Two undos, one for the delete and one for the move, bring back the opening text byte for byte.
  EXPECT_EQ(serialize(doc()), kTwo);
}

TEST_F(Store, Capture) {
  open(kTwo);
  Result<Json> c = doc_capture(state_, "  Title line \n\nbody  ", "idea", std::nullopt);
  ASSERT_TRUE(c) << c.error();
  const Node* n = doc().get((*c)["focus"].get<std::string>());
  ASSERT_TRUE(n);
  // The first line, trimmed, becomes the title. The blank line after it is dropped, and the rest
  // is trimmed and given a closing newline.
  EXPECT_EQ(n->title, "Title line");
  EXPECT_EQ(n->body, "body\n");
  // The inbox did not exist either; the capture made it and put the new section under it.
  const Node* inbox = doc().get(*n->parent);
  EXPECT_EQ(inbox->title, "收集箱");
  EXPECT_EQ(inbox->role, NodeRole::Inbox);
  EXPECT_NE(slurp(path()).find("Title line"), std::string::npos);  // written at once
  EXPECT_EQ((*c)["snapshot"]["dirty"], false);

  // Answers with the new section's id alone, not with a snapshot. Captured as a question, "Why"
  // gets a full-width mark in front.
  Result<std::string> q = api_capture(state_, "Why", "question");
  ASSERT_TRUE(q) << q.error();
  EXPECT_EQ(doc().get(*q)->title, "？Why");
  EXPECT_TRUE(doc().get(*q)->body.empty());
  // A question typed with its mark, in either width, keeps one mark.
  for (const char* typed : {"？Why", "?Why", "？ Why"}) {
    Result<std::string> marked = api_capture(state_, typed, "question");
    ASSERT_TRUE(marked) << marked.error();
    EXPECT_EQ(doc().get(*marked)->title, "？Why") << typed;
  }
  // Three is the length of "Why" alone; counted with the mark it would be four.
  EXPECT_NE(slurp(path("essay.vx/journal.jsonl")).find(R"("chars":3,"ev":"capture")"), std::string::npos);
}

TEST_F(Store, CaptureThatCannotBeWrittenLeavesNoTrace) {
  open(kTwo);
  ASSERT_TRUE(verb_apply(state_, Verb{VerbKind::Rename, id(2), "Renamed", ""}, std::nullopt));
  // The pending redo step is the delicate part: a new step clears redo, so a capture that fails
  // must leave that list as it was too.
  ASSERT_TRUE(doc_undo(state_, std::nullopt));  // one redo step to keep
  const Seen before = seen();
  put(path(), "changed by another program\n");
  // A capture writes at once, so it meets the foreign version immediately. The section it added
  // must then be gone from the tree again.
  Result<Json> c = doc_capture(state_, "idea", "idea", std::nullopt);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "vx:external-change");
  expect_unchanged(before, "failed capture");
}

TEST_F(Store, UndoRedo) {
  open(kTwo);
  EXPECT_EQ(doc_undo(state_, std::nullopt).error(), "nothing to undo");
  // Gives titles T0 to T100, one step more than the history holds. The oldest step drops out, so
  // 100 undos end at T0 and the first title, "A", is out of reach.
  for (int i = 0; i < 101; ++i)
    ASSERT_TRUE(verb_apply(state_, Verb{VerbKind::Rename, id(2), "T" + std::to_string(i), ""}, std::nullopt));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(doc_undo(state_, std::nullopt)) << i;
  EXPECT_EQ(doc_undo(state_, std::nullopt).error(), "nothing to undo");
  EXPECT_EQ(doc().get(id(2))->title, "T0");
  ASSERT_TRUE(doc_redo(state_, std::nullopt));
  EXPECT_EQ(doc().get(id(2))->title, "T1");
  // After one redo, 99 steps are still waiting; a new verb discards them.
  ASSERT_TRUE(verb_apply(state_, Verb{VerbKind::Rename, id(3), "New", ""}, std::nullopt));
  EXPECT_EQ(doc_redo(state_, std::nullopt).error(), "nothing to redo");
  EXPECT_EQ((*doc_snapshot(state_))["dirty"], true);
}

TEST_F(Store, UndoKeepsTextTypedSince) {
  open(kTwo);
  ASSERT_TRUE(verb_apply(state_, Verb{VerbKind::Rename, id(2), "Renamed", ""}, std::nullopt));
  ASSERT_TRUE(node_set_body(state_, id(3), "typed after the verb\n", std::nullopt));
  // Undo takes back the rename alone. It does not restore the whole tree of that time, or the
  // later body of section 3 would be lost.
  ASSERT_TRUE(doc_undo(state_, std::nullopt));
  EXPECT_EQ(doc().get(id(2))->title, "A");
  EXPECT_EQ(doc().get(id(3))->body, "typed after the verb\n");
}

TEST_F(Store, EditingAMergedBodyRetiresTheMerge) {
  open(kTwo);
  ASSERT_TRUE(verb_apply(state_, Verb{VerbKind::Merge, id(2), "", ""}, std::nullopt));
  // Merging section 2 absorbed its sibling, section 3.
  ASSERT_FALSE(doc().get(id(3)));
  ASSERT_TRUE(node_set_body(state_, id(2), "rewritten\n", std::nullopt));
  // Undoing the merge would put two old bodies in place of the rewritten one, so the edit removes
  // that step from the history.
  EXPECT_EQ(doc_undo(state_, std::nullopt).error(), "nothing to undo");
}

TEST_F(Store, MergeMovesRecordsAndUndoMovesThemBack) {
  struct Call {
    std::vector<std::string> ids;
    std::string target;
  };
  std::vector<Call> calls;
  // These hooks stand in for the parts that own the records and answer with the ids they moved.
  // Materials are found only on the absorbed section 3, so a call with any other source gives
  // none.
  state_.hooks().reanchor_materials = [](const std::string&, const std::string& from, const std::string&,
                                         const std::string&) {
    return from == id(3) ? std::vector<std::string>{"M1", "M2"} : std::vector<std::string>{};
  };
  state_.hooks().reanchor_discussions = [](const std::string&, const std::string&, const std::string&,
                                           const std::string&) { return std::vector<std::string>{"D1"}; };
  state_.hooks().reanchor_material_ids = [&](const std::string&, const std::vector<std::string>& ids,
                                             const std::string& target, const std::string&) {
    // Records which ids go where, to tell the undo from the redo afterwards.
    calls.push_back({ids, target});
    return ids.size();
  };
  open(kTwo);
  ASSERT_TRUE(verb_apply(state_, Verb{VerbKind::Merge, id(2), "", ""}, std::nullopt));
  // Three records moved: M1, M2 and D1. The search text also fixes the order of the keys.
  EXPECT_NE(slurp(path("essay.vx/journal.jsonl")).find(R"("ev":"material-follow-merge","from":")" + id(3) +
                                                       R"(","move":3,"node":")" + id(2)),
            std::string::npos);
  ASSERT_TRUE(doc_undo(state_, std::nullopt));
  ASSERT_TRUE(doc_redo(state_, std::nullopt));
  // One call for the undo and one for the redo; the merge itself goes through the other two hooks.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].ids, (std::vector<std::string>{"M1", "M2"}));
  EXPECT_EQ(calls[0].target, id(3));  // undo: back to the absorbed section
  EXPECT_EQ(calls[1].target, id(2));  // redo: onto the survivor again
}

TEST_F(Store, ConcurrentEditsKeepTheTreeWhole) {
  open(kTwo);
  // Each thread keeps to its own section and passes no epoch, so no edit may be refused. However
  // the two interleave, the last value from each, number 299, must stand.
  std::thread bodies([&] {
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(node_set_body(state_, id(3), "text " + std::to_string(i) + "\n", std::nullopt));
  });
  std::thread verbs([&] {
    for (int i = 0; i < 300; ++i)
      ASSERT_TRUE(verb_apply(state_, Verb{VerbKind::Rename, id(2), "R" + std::to_string(i), ""}, std::nullopt));
  });
  bodies.join();
  verbs.join();
  EXPECT_EQ(doc().get(id(3))->body, "text 299\n");
  EXPECT_EQ(doc().get(id(2))->title, "R299");
  EXPECT_TRUE(testing::canonical(doc(), "essay"));
}

TEST_F(Store, HeldDocumentIsKeptInOneBundle) {
  open(kTwo);
  const uint64_t e = epoch();
  // A rescue is only for a held document; before the conflict it is refused.
  EXPECT_EQ(doc_rescue_held(state_, {}, e).error(), "vx:conflict-not-held");
  ASSERT_TRUE(node_set_body(state_, id(2), "mine\n", e));
  put(path(), "theirs\n");
  ASSERT_EQ(doc_save(state_, false, e).error(), "vx:external-change");
  // The missing title must be written as null in the details file, not left out.
  Result<Json> first = doc_rescue_held(state_, {RescueMaterial{"M2", {"n", std::nullopt, "c"}}}, e);
  ASSERT_TRUE(first) << first.error();
  const std::string md = *first;
  EXPECT_EQ(md.rfind(path("essay.vx/discarded/essay-"), 0), 0u) << md;
  EXPECT_NE(slurp(md).find("mine"), std::string::npos);
  // A bundle is two files with one stem: cutting the three characters ".md" and adding the other
  // ending gives the second.
  const std::string details = slurp(md.substr(0, md.size() - 3) + ".materials.json");
  EXPECT_NE(details.find("\"sourcePath\": \"" + path() + "\""), std::string::npos) << details;
  EXPECT_NE(details.find("\"title\": null"), std::string::npos) << details;
  // Closing reuses the checkpoint instead of writing a second bundle.
  Result<Json> closed = doc_close(state_, e);
  ASSERT_TRUE(closed) << closed.error();
  // The same path as before, and the foreign text on disk is still untouched.
  EXPECT_EQ(*closed, md);
  EXPECT_EQ(slurp(path()), "theirs\n");
}


TEST_F(Store, OpeningAnotherSavesTheDirtyDocumentFirst) {
  open(kTwo);
  ASSERT_TRUE(node_set_body(state_, id(2), "typed\n", std::nullopt));
  open("# Other\n", "other.md");
  EXPECT_NE(slurp(path()).find("typed"), std::string::npos);

  // This section had no id in the text and got one on opening, so it is looked up as the root's
  // first child.
  ASSERT_TRUE(node_set_body(state_, doc().get("root")->children[0], "more\n", std::nullopt));
  put(path("other.md"), "changed outside\n");  // the save before release meets a foreign version
  put(path("third.md"), "# Third\n");
  Result<Json> r = doc_open(state_, path("third.md"));
  ASSERT_FALSE(r);
  // The conflict is first discovered here, so the open is refused and other.md stays. A document
  // that is already held is released into a bundle instead.
  EXPECT_EQ(r.error(), "vx:external-change");
  EXPECT_EQ((*doc_snapshot(state_))["path"], path("other.md"));
}

// Makes the held, dirty state: our edit against a foreign version on disk.
class Rescue : public Store {
 protected:
  // A failed ASSERT leaves only this function, not the test that called it. The epoch is kept
  // because the closing and rescue calls must name it.
  void hold() {
    open(kTwo);
    epoch_ = epoch();
    ASSERT_TRUE(node_set_body(state_, id(2), "mine\n", epoch_));
    put(path(), "theirs\n");
    ASSERT_EQ(doc_save(state_, false, epoch_).error(), "vx:external-change");
  }
  std::vector<fs::path> bundles(const std::string& folder) {
    std::vector<fs::path> out;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().extension() == ".md") out.push_back(e.path());
    return out;
  }
  uint64_t epoch_ = 0;
};

TEST_F(Rescue, ReleasedTwiceWritesOneBundle) {
  hold();
  Result<Json> failed = doc_open(state_, path("missing.md"));  // released, then the load fails
  ASSERT_FALSE(failed);
  EXPECT_EQ((*doc_snapshot(state_))["dirty"], false);  // the bundle holds the version now
  // The earlier release already wrote this version, so the close must answer with that bundle and
  // add no second one.
  Result<Json> closed = doc_close(state_, epoch_);
  ASSERT_TRUE(closed) << closed.error();
  const auto files = bundles(path("essay.vx/discarded"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(*closed, files[0].string());
  // Built by hand from the files on disk, so the match is tested against what was really written.
  // The details digest is filled in afterwards because it needs the path set here.
  RescueCheckpoint c{files[0].string(), files[0].string().substr(0, files[0].string().size() - 3) + ".materials.json",
                     {}, sha256(slurp(files[0].string())), {}};
  c.details_digest = sha256(slurp(c.details));
  EXPECT_TRUE(rescue_checkpoint_matches(c));
}

TEST_F(Rescue, FallsBackToTheDataFolderThenFails) {
  hold();
  fs::remove_all(path("essay.vx"));
  // A plain file under the sidecar's name keeps the folder from being created, which forces the
  // fallback.
  put(path("essay.vx"), "a file where the sidecar folder should be");
  Result<Json> kept = doc_rescue_held(state_, {}, epoch_);
  ASSERT_TRUE(kept) << kept.error();
  const std::string rescued = std::string(std::getenv("XDG_DATA_HOME")) + "/plumeo/rescued";
  EXPECT_EQ(kept->get<std::string>().rfind(rescued + "/essay-", 0), 0u) << *kept;

  // A new edit makes the bundle just written out of date. Without it the close could reuse that
  // bundle and would not need to write.
  ASSERT_TRUE(node_set_body(state_, id(2), "mine again\n", epoch_));
  // Copied into a string, since the pointer from getenv may not survive the setenv below.
  const std::string saved_xdg = std::getenv("XDG_DATA_HOME");
  put(path("not-a-folder"), "");
  // The data folder now lies under a plain file, so the second place is blocked as well.
  setenv("XDG_DATA_HOME", path("not-a-folder").c_str(), 1);
  Result<Json> failed = doc_close(state_, epoch_);
  // Restored before the checks, so a failure here cannot spoil the tests that run later in this
  // process.
  setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().rfind("vx:rescue-failed ", 0), 0u) << failed.error();
  const Json still = *doc_snapshot(state_);
  // With nowhere to write, the close must not let go of the text: same document, still dirty, same
  // epoch.
  EXPECT_EQ(still["dirty"], true);
  EXPECT_EQ(still["epoch"], epoch_);
}

// Text refused as belonging to a document the page no longer holds lands in
// a bundle of that document: over the store's copy when it holds the same
// file, else over the file; a section the document lacks follows at its end.
TEST_F(Rescue, StrayTextIsKeptBesideItsDocument) {
  open(kTwo);
  open("# Other\n", "other.md");  // essay.md is closed now
  struct Case {
    const char* what;
    std::string path;
    // Each body carries its section's id, its title and the text. The title serves when the
    // document lacks the section: "Gone" becomes a heading, and an empty title becomes "…".
    std::vector<StrayBody> bodies;
    std::vector<std::string> present;
  };
  const Case cases[] = {
      {"closed document", path(), {{id(2), "A", "typed in the old tab\n"}, {id(9), "Gone", "lost section text\n"}},
       {"typed in the old tab", "# Gone", "lost section text", "b body", "top body"}},
      {"the document the store holds", path("other.md"), {{id(7), "", "new words\n"}}, {"# Other", "# …", "new words"}},
      {"file gone", path("missing.md"), {{id(2), "A", "still kept\n"}}, {"# A", "still kept"}},
  };
  for (const Case& c : cases) {
    Result<Json> kept = doc_rescue_stray(state_, c.path, c.bodies);
    ASSERT_TRUE(kept) << c.what << ": " << kept.error();
    const std::string md = *kept;
    // In the first case the typed text replaces A's body, while "b body" and "top body" come from
    // the file, so the bundle is the whole document and not just the strays.
    const std::string text = slurp(md);
    for (const std::string& piece : c.present) EXPECT_NE(text.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << text;
    EXPECT_NE(slurp(md.substr(0, md.size() - 3) + ".materials.json").find("\"materials\": []"), std::string::npos) << c.what;
  }
  EXPECT_EQ(slurp(path()), kTwo) << "the closed document's file is left alone";
  EXPECT_EQ((*doc_snapshot(state_))["dirty"], false) << "the open document is left alone";
  EXPECT_EQ(doc_rescue_stray(state_, path(), {}).error(), "nothing to keep");
}

TEST_F(Rescue, PrefixKeepsWholeCharacters) {
  std::string sixty;
  // This character takes three bytes in UTF-8, so the title has 180 bytes, and the 48 that are
  // kept are exactly 16 characters.
  for (int i = 0; i < 60; ++i) sixty += "论";
  const std::string p = rescue_prefix("/a/" + sixty + ".md", sixty);
  EXPECT_EQ(p.substr(0, 48), sixty.substr(0, 48));
  // 48 bytes of title, a dash, 16 characters and a closing dash.
  EXPECT_EQ(p.size(), 48u + 1 + 16 + 1);
  EXPECT_EQ(rescue_prefix("/a/.md", "").substr(0, 9), "document-");
  // Same title in two folders: the 16 characters depend on the path, so bundles of different files
  // do not share a prefix.
  EXPECT_NE(rescue_prefix("/a/x.md", "x"), rescue_prefix("/b/x.md", "x"));
}

}  // namespace
}  // namespace plumeo::store
