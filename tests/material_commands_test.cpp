// The material commands through the command table, as the page calls them:
// collecting, importing, editing, moving, deleting and listing, the moves
// that follow a merge and its undo and redo, and concurrent edits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "app/material_commands.h"
#include "app/store_commands.h"
#include "materials/commands.h"
#include "testing.h"
#include "table_calls.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using testing::id;
using testing::put;
using testing::slurp;

// The tests send JSON arguments to the command table and check the returned JSON, the files under
// essay.vx/materials and the journal. Each one starts with a fresh essay.md already open, its
// three headings carrying fixed ids, and with epoch_ holding the epoch of that opening, which
// material_update has to be given. States that the commands would not produce, such as an old
// timestamp or an odd blob path, are made by rewriting a material's JSON file by hand. The listing
// and merge-race tests also call the materials functions directly, to supply their own discussion
// rows or to hold a material's mutex. Emitted events are dropped.
class NoEvents : public EventSink {
 public:
  void emit(const std::string&, const nlohmann::ordered_json&) override {}
};

// Builds a heading line with its id in a trailing comment: h(2, 2, "Alpha") gives "## Alpha <!--
// vx:", then id(2), then " -->" and a line feed.
std::string h(int level, int n, std::string_view title) {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) + " -->\n";
}

// Alpha and Beta are neighbours on the same level, which lets the merge test fold node 3 into node
// 2.
const std::string kDoc = h(1, 1, "Top") + h(2, 2, "Alpha") + "a body\n" + h(2, 3, "Beta") + "b body\n";

class Materials : public ::testing::Test {
 protected:
  // The commands must be registered before doc_open can be called. If the opening fails,
  // ASSERT_TRUE leaves before the epoch is read from an error, and googletest then skips the test
  // body.
  void SetUp() override {
    register_store_commands(table_, services_);
    register_material_commands(table_, services_);
    put(doc_path(), kDoc);
    Result<Json> s = call("doc_open", {{"path", doc_path()}});
    ASSERT_TRUE(s) << s.error();
    epoch_ = (*s)["epoch"];
  }

  // Hands back the raw Result, for callers that judge success themselves, as the concurrent edits
  // do.
  Result<Json> call(const std::string& name, Json args = Json::object()) { return table_.call(name, args); }
  Json ok(const std::string& name, Json args = Json::object()) { return testing::expect_ok(table_, name, std::move(args)); }
  std::string err(const std::string& name, Json args) { return testing::expect_err(table_, name, std::move(args)); }
  Json quote_on(int node, const std::string& text) {
    return ok("material_collect", {{"input", {{"kind", "quote"}, {"anchor", id(node)}, {"text", text}}}});
  }
  // Reads through material_get and not from the disk, so it needs an open document.
  Json file(const std::string& id) { return ok("material_get", {{"id", id}}); }
  std::string doc_path() const { return dir_.file("essay.md"); }
  std::string folder() const { return dir_.file("essay.vx/materials"); }
  std::string journal() const { return slurp(dir_.file("essay.vx/journal.jsonl")); }
  // The error code makes a missing blobs folder count as an empty list instead of throwing.
  std::vector<std::string> blobs() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder() + "/blobs", ec)) names.push_back(e.path().filename());
    return names;
  }

  testing::TempDir dir_;
  NoEvents events_;
  AssetScope assets_;
  Lifecycle lifecycle_;
  // Built from the three members above it, which therefore have to be declared first; table_
  // follows because its commands are registered with these services.
  Services services_{events_, assets_, lifecycle_};
  CommandTable table_;
  uint64_t epoch_ = 0;
};

TEST_F(Materials, CollectRefusals) {
  // Text and URL are judged after trimming, so " \n " counts as no URL at all. The anchor "gone"
  // is the id of no heading in the document.
  struct Case {
    Json input;
    std::string error;
  } cases[] = {
      {{{"kind", "file"}, {"anchor", id(2)}}, "unknown material kind file"},
      {{{"kind", "link"}, {"anchor", id(2)}, {"url", " \n "}}, "a link needs a URL"},
      {{{"kind", "quote"}, {"anchor", id(2)}, {"text", "  "}}, "a quote needs some text"},
      {{{"kind", "quote"}, {"anchor", "gone"}, {"text", "x"}}, "the anchor node no longer exists"},
      {{{"anchor", id(2)}}, "missing field `kind`"},
      {{{"kind", "quote"}, {"anchor", id(2)}, {"text", 5}}, "invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(err("material_collect", {{"input", c.input}}), c.error) << c.input.dump();
  // A refusal must come before any folder is made, so even the materials folder is still absent
  // after six of them.
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(Materials, CollectedQuoteStoresCleanFieldsAndIsJournalled) {
  // Surrounding blanks are trimmed, a cite of only blanks is left out of the record, and an
  // unknown key does not fail the call.
  const Json meta = ok("material_collect", {{"input", {{"kind", "quote"}, {"anchor", id(2)}, {"text", " To be \n"},
                                                       {"cite", "  "}, {"url", " https://x "}, {"unknown", 1}}}});
  // The key itself has to be present with a null value, since indexing a const Json by a missing
  // key is undefined.
  EXPECT_EQ(meta["detail"], nullptr);
  EXPECT_EQ(meta["anchorTitle"], "Alpha");
  const Json stored = file(meta["id"]);
  EXPECT_EQ(stored["text"], "To be");
  EXPECT_EQ(stored["url"], "https://x");  // a quote may carry a URL
  EXPECT_FALSE(stored.contains("cite"));
  // The search text runs unbroken from the event name to the node, so it also pins the order of
  // the keys.
  EXPECT_NE(journal().find(R"("ev":"material-collect","kind":"quote","material":")" + meta["id"].get<std::string>() +
                           R"(","node":")" + id(2)),
            std::string::npos);
}

TEST_F(Materials, UpdateSemantics) {
  const std::string mid = quote_on(2, "text")["id"];
  ok("material_update", {{"id", mid}, {"note", "kept"}, {"cite", "c"}, {"epoch", epoch_}});
  // Backdate the file so a rewrite of updated_at shows.
  Json stored = file(mid);
  stored["updated_at"] = "2000-01-01T00:00:00Z";
  put(folder() + "/" + mid + ".json", stored.dump(2));

  // An update that changes no field still succeeds and stamps a new updated_at.
  ok("material_update", {{"id", mid}, {"epoch", epoch_}, {"note", nullptr}});
  Json after = file(mid);
  EXPECT_EQ(after["note"], "kept");  // absent or null: left as it was
  EXPECT_EQ(after["cite"], "c");
  EXPECT_NE(after["updated_at"], "2000-01-01T00:00:00Z");

  ok("material_update", {{"id", mid}, {"note", " "}, {"title", "T"}, {"epoch", epoch_}});
  after = file(mid);
  EXPECT_FALSE(after.contains("note"));  // blank removes
  EXPECT_EQ(after["title"], "T");
  EXPECT_NE(journal().find(R"("ev":"material-note","material":")" + mid), std::string::npos);

  // The conflict hold guards the document, not its materials.
  ok("set_conflict_hold", {{"held", true}, {"epoch", epoch_}});
  ok("material_update", {{"id", mid}, {"note", "held"}, {"epoch", epoch_}});
  ok("set_conflict_hold", {{"held", false}, {"epoch", epoch_}});

  const std::string before = slurp(folder() + "/" + mid + ".json");
  // Opening the same file again gives a new epoch, so the one kept here is stale although the path
  // is the same.
  const uint64_t earlier = epoch_;
  epoch_ = ok("doc_open", {{"path", doc_path()}})["epoch"];
  EXPECT_EQ(err("material_update", {{"id", mid}, {"note", "x"}, {"epoch", earlier}}), "vx:stale-document");
  // Leaving the epoch out is refused just like passing a stale one.
  EXPECT_EQ(err("material_update", {{"id", mid}, {"note", "x"}}), "vx:stale-document");
  EXPECT_EQ(slurp(folder() + "/" + mid + ".json"), before);
  EXPECT_EQ(err("material_update", {{"id", "a/b"}, {"epoch", epoch_}}), "invalid material id");
}

TEST_F(Materials, ImportCopiesTheFileBesideTheDocument) {
  // The blob keeps the extension exactly as written, ".PNG" included, while the type is found
  // regardless of case. A name without an extension gives a bare id and the general binary type,
  // and an empty file is a valid import.
  struct Case {
    std::string name;
    std::string content;
    std::string ext;  // of the blob
    std::string mime;
  } cases[] = {
      {"a.PNG", "\x89PNG bytes", ".PNG", "image/png"},
      {"README", "plain", "", "application/octet-stream"},
      {"empty.txt", "", ".txt", "text/plain"},
  };
  for (const Case& c : cases) {
    put(dir_.file(c.name), c.content);
    const Json meta = ok("material_import_file", {{"path", dir_.file(c.name)}, {"anchor", id(3)}, {"note", " n "}});
    const std::string mid = meta["id"];
    const Json stored = file(mid);
    // The record holds the path relative to the materials folder, whereas the returned blobPath is
    // the full path.
    EXPECT_EQ(stored["blob"], "blobs/" + mid + c.ext) << c.name;
    EXPECT_EQ(stored["filename"], c.name);
    EXPECT_EQ(stored["mime"], c.mime);
    EXPECT_EQ(stored["bytes"], c.content.size());
    EXPECT_EQ(stored["note"], "n");
    EXPECT_EQ(meta["blobPath"], folder() + "/blobs/" + mid + c.ext);
    EXPECT_EQ(slurp(meta["blobPath"]), c.content) << c.name;
    EXPECT_NE(journal().find(R"({"bytes":)" + std::to_string(c.content.size()) +
                             R"(,"ev":"material-collect","kind":"file","material":")" + mid),
              std::string::npos);
  }
}

TEST_F(Materials, ImportRefusals) {
  fs::create_directory(dir_.file("folder"));
  // Opening a pipe for reading normally blocks until something writes to it, so the import has to
  // refuse it by its file type before reading.
  ASSERT_EQ(mkfifo(dir_.file("pipe").c_str(), 0600), 0);
  put(dir_.file("ok.txt"), "x");
  struct Case {
    std::string path, anchor, error;
  } cases[] = {
      {dir_.file("folder"), id(2), "a folder is not a material — drop the files inside it"},
      {dir_.file("pipe"), id(2), "cannot read " + dir_.file("pipe") + ": not an ordinary file"},
      {dir_.file("missing"), id(2), "cannot read " + dir_.file("missing") + ": No such file or directory (os error 2)"},
      {dir_.file("ok.txt"), "gone", "the anchor node no longer exists"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(err("material_import_file", {{"path", c.path}, {"anchor", c.anchor}}), c.error) << c.path;
  // The readable file with the missing anchor is covered as well: its refusal must leave no copied
  // blob behind.
  EXPECT_TRUE(blobs().empty());

  // A blobs folder that is a link leads nowhere: nothing is written through it.
  fs::create_directories(dir_.file("elsewhere"));
  fs::create_directories(folder());
  fs::create_directory_symlink(dir_.file("elsewhere"), folder() + "/blobs");
  EXPECT_TRUE(err("material_import_file", {{"path", dir_.file("ok.txt")}, {"anchor", id(2)}})
                  .starts_with("cannot create blobs dir: "));
  EXPECT_TRUE(fs::is_empty(dir_.file("elsewhere")));
  // The failed import must not leave a record that points to a blob which was never written.
  EXPECT_TRUE(materials::scan(folder()).empty());
}

// A write that fails part way (a full disk; here the file-size limit, which
// fails writes the same way) leaves neither a blob nor a record.
TEST_F(Materials, FailedImportLeavesNothing) {
  // 256 << 10 is 262,144 bytes, far over the 64-byte limit set below, so the copy breaks off part
  // way.
  put(dir_.file("big.bin"), std::string(256 << 10, 'b'));
  put(dir_.file("empty.bin"), "");
  ok("material_import_file", {{"path", dir_.file("empty.bin")}, {"anchor", id(2)}});  // makes the folders
  const size_t before = ok("material_list").size();
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default this signal ends the process; once it is ignored, the write fails with error 27 and
  // the import can clean up.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 64;  // the blob copy of big.bin fails; so does the record of empty.bin
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string big = err("material_import_file", {{"path", dir_.file("big.bin")}, {"anchor", id(2)}});
  // An empty blob fits under the limit, so this import gets past the copy and fails on the record;
  // the blob it has just made must then be removed again.
  const std::string record = err("material_import_file", {{"path", dir_.file("empty.bin")}, {"anchor", id(2)}});
  // The limit holds for the whole process, so it is lifted before any check runs: failure output
  // sent to a file would be cut by it too.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(big, "cannot copy file: File too large (os error 27)");
  EXPECT_TRUE(record.starts_with("cannot write material: ")) << record;
  EXPECT_EQ(ok("material_list").size(), before);
  // Only the first empty.bin import remains, so one listed material matches one blob.
  EXPECT_EQ(blobs().size(), before);
}

TEST_F(Materials, ReanchorAndDelete) {
  const std::string mid = quote_on(2, "moving")["id"];
  const Json moved = ok("material_reanchor", {{"id", mid}, {"anchor", id(3)}});
  EXPECT_EQ(moved["anchor"], id(3));
  EXPECT_EQ(moved["anchorTitle"], "Beta");
  EXPECT_NE(journal().find(R"("ev":"material-reanchor","from":")" + id(2) + R"(","material":")" + mid +
                           R"(","node":")" + id(3)),
            std::string::npos);
  EXPECT_EQ(err("material_reanchor", {{"id", mid}, {"anchor", "gone"}}), "the anchor node no longer exists");

  ok("material_delete", {{"id", mid}});
  EXPECT_FALSE(fs::exists(folder() + "/" + mid + ".json"));
  // The journal names the anchor at the time of deletion, node 3 after the move, and not the node
  // where the quote was collected.
  EXPECT_NE(journal().find(R"("ev":"material-delete","material":")" + mid + R"(","node":")" + id(3)),
            std::string::npos);
  EXPECT_TRUE(err("material_delete", {{"id", mid}}).starts_with("cannot read material: "));
  EXPECT_TRUE(err("material_get", {{"id", mid}}).starts_with("cannot read material: "));
  // Joined to the folder, this id would lead to a file outside materials, so it is refused as an
  // id before any file is looked up.
  EXPECT_EQ(err("material_delete", {{"id", "../essay"}}), "invalid material id");
}

// A hand-edited `blob` never makes a delete remove anything outside the
// materials folder; a blob already gone does not fail the delete.
TEST_F(Materials, DeleteRemovesOnlyItsOwnBlob) {
  put(dir_.file("a.txt"), "a");
  const std::string victim = dir_.file("victim.txt");
  fs::create_directories(dir_.file("elsewhere"));
  put(dir_.file("elsewhere/x"), "outside");
  // The first two climb from essay.vx/materials back to the folder that holds victim.txt, the
  // third passes through a symbolic link, and the rest are an empty path and two unusual spellings
  // of a path under blobs.
  const char* hostile[] = {"../../victim.txt", "blobs/../../../victim.txt", "linked/x", "", "blobs//x", "./blobs/x"};
  for (const char* blob : hostile) {
    // Written afresh in each round, so that every path is tried against an existing file.
    put(victim, "outside");
    const std::string mid = ok("material_import_file", {{"path", dir_.file("a.txt")}, {"anchor", id(2)}})["id"];
    Json stored = file(mid);
    stored["blob"] = blob;
    put(folder() + "/" + mid + ".json", stored.dump(2));
    fs::create_directory_symlink(dir_.file("elsewhere"), folder() + "/linked");
    // The delete itself must succeed; only the removal of the named blob is skipped.
    ok("material_delete", {{"id", mid}});
    // Removes the link and not the folder it points to, so the next round can create it again.
    fs::remove(folder() + "/linked");
    EXPECT_EQ(slurp(victim), "outside") << blob;
    EXPECT_EQ(slurp(dir_.file("elsewhere/x")), "outside") << blob;
  }
  Json stored = file(ok("material_import_file", {{"path", dir_.file("a.txt")}, {"anchor", id(2)}})["id"]);
  // With std::filesystem, joining a folder and an absolute path gives the absolute path alone, so
  // a join would not keep this one inside the folder.
  stored["blob"] = victim;  // absolute
  put(folder() + "/" + stored["id"].get<std::string>() + ".json", stored.dump(2));
  ok("material_delete", {{"id", stored["id"]}});
  EXPECT_EQ(slurp(victim), "outside");

  const Json gone = ok("material_import_file", {{"path", dir_.file("a.txt")}, {"anchor", id(2)}});
  fs::remove(gone["blobPath"].get<std::string>());
  ok("material_delete", {{"id", gone["id"]}});
  // The ordinary case: an untouched record does take its blob along.
  const Json kept = ok("material_import_file", {{"path", dir_.file("a.txt")}, {"anchor", id(2)}});
  ok("material_delete", {{"id", kept["id"]}});
  EXPECT_FALSE(fs::exists(kept["blobPath"].get<std::string>()));
}

TEST_F(Materials, ListIsNewestFirstAndStable) {
  const std::string old_id = quote_on(2, "old")["id"];
  Json stored = file(old_id);
  stored["updated_at"] = "2001-01-01T00:00:00Z";
  put(folder() + "/" + old_id + ".json", stored.dump(2));
  const std::string new_id = quote_on(3, "new")["id"];
  // Lent to the row D-tie below, so that a material and a discussion share one timestamp.
  const std::string now = file(new_id)["updated_at"];

  store::DocState& s = *services_.docs;
  const materials::DiscussionRows discussions = [&](const std::string& doc) {
    EXPECT_EQ(doc, doc_path());
    return std::vector<Json>{{{"id", "D-late"}, {"kind", "discussion"}, {"updatedAt", "2999-01-01T00:00:00Z"}},
                             {{"id", "D-tie"}, {"kind", "discussion"}, {"updatedAt", now}}};
  };
  Result<Json> list = materials::material_list(s, discussions);
  ASSERT_TRUE(list) << list.error();
  std::vector<std::string> order;
  for (const Json& row : *list) order.push_back(row["id"]);
  // Order runs from 2999 down to 2001; on the tie the material stays ahead of the discussion.
  EXPECT_EQ(order, (std::vector<std::string>{"D-late", new_id, "D-tie", old_id}));

  put(folder() + "/broken.json", "{");  // listed nowhere, fails nothing
  EXPECT_EQ(ok("material_list").size(), 2u);
  EXPECT_TRUE(err("material_get", {{"id", "broken"}}).starts_with("bad material file: "));
}

TEST_F(Materials, CommandsWithoutADocument) {
  // Collected while the document is open, so the calls below use a real id and only the closed
  // document can be the reason they fail.
  const std::string mid = quote_on(2, "x")["id"];
  put(dir_.file("a.txt"), "a");
  ok("doc_close", {{"epoch", epoch_}});
  struct Case {
    const char* name;
    Json args;
  } cases[] = {
      {"material_list", Json::object()},
      {"material_get", {{"id", mid}}},
      {"material_delete", {{"id", mid}}},
      {"material_update", {{"id", mid}, {"epoch", epoch_}}},
      {"material_reanchor", {{"id", mid}, {"anchor", id(2)}}},
      {"material_collect", {{"input", {{"kind", "quote"}, {"anchor", id(2)}, {"text", "t"}}}}},
      {"material_import_file", {{"path", dir_.file("a.txt")}, {"anchor", id(2)}}},
  };
  // The update also passes the epoch of the closed document, yet the answer is the missing
  // document and not a stale one.
  for (const Case& c : cases) EXPECT_EQ(err(c.name, c.args), "no document open") << c.name;
}

TEST_F(Materials, TwoEditsOfOneMaterialNeverLoseEachOther) {
  const std::string mid = quote_on(2, "shared")["id"];
  // Each thread writes only its own field, counting from 0 to 29. If reading and rewriting the
  // file were not one guarded step, a thread could write back an older value of the other's field,
  // and one of the two would not end at 29.
  auto edits = [&](const char* field) {
    for (int i = 0; i < 30; ++i)
      ASSERT_TRUE(call("material_update", {{"id", mid}, {field, std::to_string(i)}, {"epoch", epoch_}}));
  };
  std::thread notes(edits, "note"), cites(edits, "cite");
  notes.join();
  cites.join();
  const Json stored = file(mid);
  EXPECT_EQ(stored["note"], "29");
  EXPECT_EQ(stored["cite"], "29");
}

TEST_F(Materials, ReanchorAllLeavesAMaterialMovedMeanwhile) {
  const std::string stays = quote_on(3, "moved by the writer")["id"];
  const std::string follows = quote_on(3, "follows")["id"];
  std::vector<std::string> moved;
  {
    // The writer's move holds the material while the merge's moves run.
    const std::shared_ptr<std::mutex> mu = materials::hold_material(folder(), stays);
    std::unique_lock lock(*mu);
    std::thread merge([&] { moved = materials::reanchor_all(doc_path(), id(3), id(2), "Alpha"); });
    // Runs with the material's mutex held, so material_get must not take that mutex, or this
    // thread would block itself.
    Json m = file(stays);
    // Node 1 is neither the source nor the target of the merge's moves. Once reanchor_all gets the
    // mutex it has to look at the anchor again, see that it is no longer node 3, and leave the
    // material alone.
    m["anchor"] = id(1);
    put(folder() + "/" + stays + ".json", m.dump(2));
    // Must come before the join, because the merge thread may be waiting for this mutex.
    lock.unlock();
    merge.join();
  }
  EXPECT_EQ(moved, std::vector<std::string>{follows});
  EXPECT_EQ(file(stays)["anchor"], id(1));
  EXPECT_EQ(file(follows)["anchor"], id(2));
}

TEST_F(Materials, MergeCarriesMaterialsAndUndoRedoMoveThemBack) {
  put(dir_.file("scan.pdf"), "%PDF");
  const std::string quoted = quote_on(3, "on beta")["id"];
  const Json imported = ok("material_import_file", {{"path", dir_.file("scan.pdf")}, {"anchor", id(3)}});
  const std::string filed = imported["id"];
  // On Alpha before the merge, so afterwards its anchor equals that of the two carried materials.
  // Undo must move back just those two, which the anchors alone could not tell it.
  const std::string bystander = quote_on(2, "already on alpha")["id"];

  auto anchors = [&] {
    return std::vector<std::string>{file(quoted)["anchor"], file(filed)["anchor"], file(bystander)["anchor"]};
  };
  ok("verb_apply", {{"verb", {{"kind", "merge"}, {"node", id(2)}}}, {"epoch", epoch_}});
  EXPECT_EQ(anchors(), (std::vector<std::string>{id(2), id(2), id(2)}));
  EXPECT_EQ(file(quoted)["anchor_title"], "Alpha");
  EXPECT_NE(journal().find(R"("ev":"material-follow-merge","from":")" + id(3) + R"(","move":2,"node":")" + id(2)),
            std::string::npos);

  ok("doc_undo", {{"epoch", epoch_}});
  EXPECT_EQ(anchors(), (std::vector<std::string>{id(3), id(3), id(2)}));
  // Undo restores the stored title together with the anchor.
  EXPECT_EQ(file(filed)["anchor_title"], "Beta");
  ok("doc_redo", {{"epoch", epoch_}});
  EXPECT_EQ(anchors(), (std::vector<std::string>{id(2), id(2), id(2)}));
  // The moves change records only; the imported bytes stay where they were.
  EXPECT_EQ(slurp(imported["blobPath"]), "%PDF");
  EXPECT_EQ(ok("material_list").size(), 3u);
}

}  // namespace
}  // namespace plumeo
