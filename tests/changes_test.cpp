// Change sets: installed over the revision they name, as the page installs
// them, they must give exactly the whole snapshot of the same moment.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "store/commands.h"
#include "testing.h"

namespace plumeo::store {
namespace {

using testing::id;

// Builds one heading line whose id is fixed by number, so a test can name the node later as id(n).
// h(2, 3, "B") gives two # marks, the title B and a vx comment holding id(3).
std::string h(int level, int n, std::string_view title) {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) + " -->\n";
}

// The tree is root over 1 and 4, with 2 and 3 under 1. Links run from 1 to 2 and from 3 to 1, so
// node 4 starts with neither children nor links. The rows and tests below lean on that shape.
const std::string kDoc = "intro\n" + h(1, 1, "Top") + "top [A](vx://" + id(2) + ")\n" + h(2, 2, "A") + "a body\n" +
                         h(2, 3, "B") + "b [Top](vx://" + id(1) + ")\n" + h(1, 4, "Other") + "other body\n";

// Lists ids with a parent ahead of its children and siblings in the order of their "children"
// array. An id without an entry in the map is skipped along with whatever hangs below it, and an
// unknown top gives an empty list.
std::vector<std::string> preorder(const std::map<std::string, Json>& nodes, const std::string& top) {
  std::vector<std::string> order;
  // The lambda calls itself, so it needs a named std::function captured by reference; an auto
  // lambda could not refer to its own name here.
  std::function<void(const std::string&)> visit = [&](const std::string& at) {
    auto it = nodes.find(at);
    if (it == nodes.end()) return;
    order.push_back(at);
    for (const Json& c : it->second["children"]) visit(c);
  };
  visit(top);
  return order;
}

// The page's install, written plainly: the oracle the store's answers meet.
Json install(const Json& held, const Json& changes) {
  // Nodes are looked up by id while their order is kept apart, because a std::map sorts by key and
  // would lose the document order.
  std::map<std::string, Json> nodes;
  std::vector<std::string> order;
  for (const Json& n : held["nodes"]) {
    nodes[n["id"]] = n;
    order.push_back(n["id"]);
  }
  // Removal runs before the new nodes go in, so an id named in both lists ends up present with its
  // new content.
  for (const Json& gone : changes["removed"]) nodes.erase(gone);
  for (const Json& n : changes["nodes"]) nodes[n["id"]] = n;
  // The order is worked out again only when the change set says the structure changed. Otherwise
  // the held order is reused, and a node removed without that flag would come back as null at the
  // lookup below and fail the comparison.
  if (changes["structure"]) order = preorder(nodes, changes["rootId"]);
  std::map<std::string, Json> edges;
  for (const Json& e : held["edges"]) edges[e["from"]].push_back(e);
  // Emptying a source's list first makes the edges sent for it a replacement, not an addition. A
  // node that lost its last link is named here and has nothing in "edges", so it ends with none.
  for (const Json& from : changes["edgeFrom"]) edges[from] = Json::array();
  for (const Json& e : changes["edges"]) edges[e["from"]].push_back(e);
  Json out;
  // These come from the change set alone. Its own keys, such as "base" and "removed", are left out
  // so that the result has the shape of a whole snapshot and can be compared with ==.
  for (const char* key : {"path", "rootId", "epoch", "rev", "dirty"}) out[key] = changes[key];
  out["nodes"] = Json::array();
  out["edges"] = Json::array();
  for (const std::string& n : order) {
    out["nodes"].push_back(nodes[n]);
    // Edges are grouped by source in node order, so moving a node moves its edges as well. Edges
    // whose source is no longer in the order drop out here.
    for (const Json& e : edges[n]) out["edges"].push_back(e);
  }
  return out;
}

class ChangeSets : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::put(dir_.file("essay.md"), kDoc);
    held_ = *doc_open(state_, dir_.file("essay.md"));
    epoch_ = held_["epoch"];
  }
  // Reads the held copy, not the store. It is the revision a page would name as its base, and it
  // moves on only when held_ is replaced.
  uint64_t rev() const { return held_["rev"]; }
  // The whole snapshot now, its revision set to the one being compared.
  Json whole(const Json& rev) {
    Json s = *doc_snapshot(state_);
    s["rev"] = rev;
    return s;
  }

  testing::TempDir dir_;
  DocState state_;
  Json held_;
  uint64_t epoch_ = 0;
};

// The snapshot part of each command's answer.
using Step = std::function<Result<Json>(DocState&, uint64_t epoch, uint64_t base)>;
// Wraps a command so that a step yields just the snapshot part of its answer. A null key hands
// back the whole answer, as the undo and redo rows need; an error passes through unchanged.
Step part(std::function<Result<Json>(DocState&, uint64_t, uint64_t)> call, const char* key) {
  return [call, key](DocState& s, uint64_t e, uint64_t b) -> Result<Json> {
    Result<Json> r = call(s, e, b);
    if (!r) return r;
    return key ? (*r)[key] : *r;
  };
}
Step body(int n, std::string text) {
  // The lambda runs long after this function has returned, so n and text are captured by value;
  // references to them would dangle.
  return part([=](DocState& s, uint64_t e, uint64_t b) { return node_set_body(s, id(n), text, e, b); }, "snapshot");
}
Step verb(VerbKind kind, int n, std::string title = "", std::string parent = "") {
  return part([=](DocState& s, uint64_t e, uint64_t b) { return verb_apply(s, Verb{kind, id(n), title, parent}, e, b); },
              "snapshot");
}

// The rows form one session: each step works on the tree left by the row before and names the
// revision just installed. Reordering them changes what they test; the undo rows, for one, need
// earlier edits to take back.
TEST_F(ChangeSets, EveryEditingCommandsChangeSetInstallsToItsSnapshot) {
  struct Case {
    const char* name;
    Step step;
  } cases[] = {
      {"body edit", body(3, "b [Top](vx://" + id(1) + ") and more\n")},
      {"body gains a link", body(4, "see [B](vx://" + id(3) + ")\n")},
      {"body loses its links", body(3, "no links\n")},
      {"body splits at a heading", body(2, "a body\n## New\nnew body [A](vx://" + id(2) + ")\n")},
      {"rename", verb(VerbKind::Rename, 2, "Alpha")},
      {"move", verb(VerbKind::Move, 3, "", id(4))},
      {"add", verb(VerbKind::Add, 4, "Added")},
      {"graveyard", part([](DocState& s, uint64_t e, uint64_t b) { return node_graveyard(s, id(2), e, b); }, "snapshot")},
      {"delete leaves a link dangling", verb(VerbKind::Delete, 2)},
      {"capture", part([](DocState& s, uint64_t e, uint64_t b) { return doc_capture(s, "idea\nsaid", "idea", e, b); },
                       "snapshot")},
      {"undo", part([](DocState& s, uint64_t e, uint64_t b) { return doc_undo(s, e, b); }, nullptr)},
      {"undo again", part([](DocState& s, uint64_t e, uint64_t b) { return doc_undo(s, e, b); }, nullptr)},
      {"redo", part([](DocState& s, uint64_t e, uint64_t b) { return doc_redo(s, e, b); }, nullptr)},
  };
  for (const Case& c : cases) {
    Result<Json> answer = c.step(state_, epoch_, rev());
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    ASSERT_TRUE(answer->contains("base")) << c.name;
    EXPECT_EQ((*answer)["base"], rev()) << c.name;
    EXPECT_EQ((*answer)["epoch"], epoch_) << c.name;
    // rev() still gives the base at this point, because held_ is replaced only at the end of the
    // loop body.
    EXPECT_GT((*answer)["rev"], rev()) << c.name;
    const Json installed = install(held_, *answer);
    EXPECT_EQ(installed, whole((*answer)["rev"])) << c.name;
    // The next step builds on the installed copy, not on a fresh snapshot, so a mistake in one
    // change set also shows up in the rows that follow.
    held_ = installed;
  }
}

// Node 4 has no children and no links before or after the edit. One node is therefore the whole
// difference, and the lists for structure, removals and edges have nothing to report.
TEST_F(ChangeSets, ABodyEditCarriesOnlyItsNode) {
  const Json answer = (*node_set_body(state_, id(4), "typed\n", epoch_, rev()))["snapshot"];
  ASSERT_EQ(answer["nodes"].size(), 1u);
  EXPECT_EQ(answer["nodes"][0]["body"], "typed\n");
  EXPECT_EQ(answer["structure"], false);
  EXPECT_TRUE(answer["removed"].empty());
  EXPECT_TRUE(answer["edgeFrom"].empty());
}

TEST_F(ChangeSets, ARevisionTheStoreNoLongerRelatesToGetsTheWholeSnapshot) {
  const uint64_t opened = rev();
  // A caller a few answers behind still gets a change set against its own revision.
  ASSERT_TRUE(node_set_body(state_, id(4), "one\n", epoch_, opened));
  // Both edits name the opening revision, so this answer has to span the two of them. held_ is
  // still the copy from that revision, which makes it the right one to install over.
  Json behind = (*node_set_body(state_, id(4), "two\n", epoch_, opened))["snapshot"];
  EXPECT_EQ(behind["base"], opened);
  EXPECT_EQ(install(held_, behind), whole(behind["rev"]));

  // Ten more edits push the opening revision out of the range the store can still relate to; the
  // "long-gone" row below depends on them.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(node_set_body(state_, id(4), std::to_string(i) + "\n", epoch_));
  struct Case {
    const char* name;
    std::optional<uint64_t> base;
  } cases[] = {{"no base", std::nullopt}, {"a long-gone revision", opened}, {"a revision never sent", 1u << 30}};
  for (const Case& c : cases) {
    // The case name doubles as the new title, so each call is a real change and not a rename to
    // the same text.
    const Json answer = (*verb_apply(state_, Verb{VerbKind::Rename, id(4), c.name, ""}, epoch_, c.base))["snapshot"];
    // A missing "base" is how a caller tells a whole snapshot, to be taken as it is, from a change
    // set to be installed.
    EXPECT_FALSE(answer.contains("base")) << c.name;
    EXPECT_EQ(answer, whole(answer["rev"])) << c.name;
  }

  // A revision of the document open before is not a base for this one.
  const uint64_t before_reopen = (*doc_snapshot(state_))["rev"];
  // The edit below pairs the new epoch with the old revision, so the outcome turns on the base
  // alone and not on a stale epoch.
  const Json reopened = *doc_open(state_, dir_.file("essay.md"));
  const Json answer = (*node_set_body(state_, id(4), "x\n", reopened["epoch"], before_reopen))["snapshot"];
  EXPECT_FALSE(answer.contains("base"));
}

// A large document's outline goes ahead of its text; the bodies handed out
// in parts must fill it to exactly the whole snapshot of that revision, which
// is then a base for change sets like any other.
TEST(OutlineFirst, BodiesInPartsFillTheOutline) {
  testing::TempDir dir;
  std::string text = "intro\n";
  const std::string paragraph(900, 'w');
  // 1300 paragraphs of 900 bytes make 1,170,000 bytes before headings are counted. The number
  // closing each body makes them all different, so a body filled into the wrong node cannot go
  // unnoticed.
  for (int n = 1; n <= 1300; ++n) text += h(1, n, "S" + std::to_string(n)) + paragraph + " " + std::to_string(n) + "\n";
  ASSERT_GE(text.size(), kOutlineFirstBytes);
  testing::put(dir.file("book.md"), text);
  testing::put(dir.file("small.md"), kDoc);
  DocState state;

  const Json small = *doc_open(state, dir.file("small.md"), true);
  EXPECT_FALSE(small.contains("outlineOnly")) << "a small document comes whole";
  const Json whole_before = *doc_open(state, dir.file("book.md"), false);
  EXPECT_FALSE(whole_before.contains("outlineOnly")) << "only when asked";

  const Json outline = *doc_open(state, dir.file("book.md"), true);
  ASSERT_TRUE(outline.value("outlineOnly", false));
  for (const Json& n : outline["nodes"]) ASSERT_EQ(n["body"], "");
  const uint64_t epoch = outline["epoch"], rev = outline["rev"];

  Json filled = outline;
  // The whole snapshot has no such key, and the comparison below is of entire objects.
  filled.erase("outlineOnly");
  // Bodies arrive as bare strings in node order, without ids. The index therefore runs on across
  // the parts and must not restart with each one.
  size_t parts = 0, at = 0;
  // Each answer names where the next part begins, and a null "next" ends the loop.
  for (Json start = 0; !start.is_null(); ++parts) {
    const Result<Json> part = doc_bodies(state, epoch, rev, start.get<uint64_t>());
    ASSERT_TRUE(part) << part.error();
    for (const Json& body : (*part)["bodies"]) filled["nodes"][at++]["body"] = body;
    start = (*part)["next"];
  }
  // Writing past the end would quietly lengthen the array, so the count is checked as well as the
  // content.
  EXPECT_EQ(at, outline["nodes"].size());
  // With a single part, a start other than 0 would never have been tried.
  EXPECT_GE(parts, 2u);
  Json whole = *doc_snapshot(state);
  whole["rev"] = rev;
  EXPECT_EQ(filled, whole);

  // An edit based on the filled outline answers a change set that installs to the whole tree.
  const Json answer = (*node_set_body(state, id(7), "new text\n", epoch, rev))["snapshot"];
  ASSERT_TRUE(answer.contains("base"));
  Json now = *doc_snapshot(state);
  now["rev"] = answer["rev"];
  EXPECT_EQ(install(filled, answer), now);
  // The outline's parts stay those of its own revision after the tree moved on.
  const Json again = *doc_bodies(state, epoch, rev, 0);
  // Node 7 has new text by now. If this first part reaches it, the part must still carry the text
  // of the outline's revision.
  for (size_t i = 0; i < again["bodies"].size(); ++i) ASSERT_EQ(again["bodies"][i], filled["nodes"][i]["body"]) << i;

  // Each row spoils one argument of a call that would otherwise succeed. The last asks for section
  // 100000 where the outline has 1301 nodes, the root included.
  struct Refusal {
    const char* name;
    std::optional<uint64_t> epoch;
    uint64_t rev, start;
    const char* error;
  } refusals[] = {
      {"another epoch", epoch + 1, rev, 0, "vx:stale-document"},
      {"no epoch", std::nullopt, rev, 0, "vx:stale-document"},
      {"a revision sent whole", epoch, static_cast<uint64_t>(answer["rev"]), 0, "is not an outline"},
      {"a revision never sent", epoch, 1u << 30, 0, "is not an outline"},
      {"past the last section", epoch, rev, 100000, "no section at 100000"},
  };
  for (const Refusal& r : refusals) {
    const Result<Json> part = doc_bodies(state, r.epoch, r.rev, r.start);
    ASSERT_FALSE(part) << r.name;
    EXPECT_NE(part.error().find(r.error), std::string::npos) << r.name << ": " << part.error();
  }
}

}  // namespace
}  // namespace plumeo::store
