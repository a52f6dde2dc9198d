/*
 * Checks the verbs that reshape a document tree, together with the record reader, the canonical
 * ordering and the subtree helpers. A tree test writes a small text with h, parses it with read
 * and runs verbs through run or directly through apply. The result comes back as a new Doc plus a
 * focus id, and is compared as an outline, as exact heading or body text, or by whether node
 * records are shared with the source tree. Refusals are compared by their exact error text. The
 * numbers given to h become node ids, so the fixtures and the id(n) expectations have to be
 * changed together.
 */
#include "verbs.h"

#include <gtest/gtest.h>

#include "parse.h"
#include "testing.h"

namespace plumeo {
namespace {

using testing::id;
using K = VerbKind;

// The same "t" goes into apply and canonicalize below, so the first parse and the later steps work
// with one value.
Doc read(std::string_view text) { return parse_inner(text, "t", false); }

// Builds one heading line: h(2, "A", 2) gives "## A <!-- vx:", then id(2), then " -->" and a
// newline. The flags follow the id directly, so a non-empty value has to bring its own leading
// space. Text appended after the result becomes the body of that heading.
std::string h(int level, std::string_view title, int n, std::string_view flags = "") {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) +
         std::string(flags) + " -->\n";
}

// The leading space separates the flags from the id in h. These strings are initialised top to
// bottom, so they must stay above kRoles, which is built from them at namespace scope.
const std::string kInbox = " aside role=inbox";
const std::string kGrave = " aside role=grave";

// "T/1(A/2 B/2(B1/3))": titles and levels, children in parentheses.
std::string outline(const Doc& d, std::string_view from = kRootId) {
  // Recurses from `from`, which is not printed itself, so kBase reads "T/1(A/2 B/2(B1/3) C/2)".
  // The number is the stored level and not the nesting depth, which lets a case show a level 3
  // section directly under a level 1 one.
  std::string out;
  for (const std::string& cid : d.get(from)->children) {
    const Node* c = d.get(cid);
    // The space goes in front of later siblings. A node with an empty title still adds "/2", so
    // `out` is non-empty from the second sibling on.
    out += (out.empty() ? "" : " ") + c->title + "/" + std::to_string(c->level);
    if (!c->children.empty()) out += "(" + outline(d, cid) + ")";
  }
  return out;
}

// The id of the first node titled `title`; the text itself when none is.
std::string id_of(const Doc& d, std::string_view title) {
  // Starting from the title itself lets an unknown name pass through unchanged, which is how
  // "nope" reaches apply as a node id.
  std::string found(title);
  d.walk(kRootId, [&](const Node& n) {
    // `found == title` holds until the first match replaces it, so with duplicate titles the first
    // in walk order wins. The root is skipped so that its own title cannot answer, which matters
    // for the empty title in the "rename to nothing" case.
    if (n.title == title && found == title && n.id != kRootId) found = n.id;
  });
  // The word "root" stands for the root id even if a section carries that title.
  return title == "root" ? std::string(kRootId) : found;
}

// Everything a verb could change in the caller's tree.
std::string fingerprint(const Doc& d) {
  // The JSON of the nodes is added to the serialized text so that a change to a node's fields
  // shows up even where the written file would be the same.
  std::string out = serialize(d);
  d.walk(kRootId, [&](const Node& n) { out += node_json(n).dump(); });
  return out;
}

Result<Applied> run(const Doc& d, K kind, std::string_view node, std::string_view arg = "") {
  // Nodes are named by title in the tables and resolved against the tree as it is at this call.
  // For Move, `arg` names the new parent and is resolved too; for the other verbs it is passed as
  // the literal title.
  Verb v{kind, id_of(d, node), std::string(arg), kind == K::Move ? id_of(d, arg) : std::string()};
  return apply(d, v, "t");
}

// The rows also fix which error wins. The wrap record has a null title and no node, and the wrong
// type is reported before the missing field. An empty title is accepted while an absent one is
// refused, and fields the kind does not use are dropped: the move record's title comes back empty.
TEST(ReadVerb, ReadsRecordsAndRefusesBrokenOnes) {
  struct Case {
    std::string args;
    // nullopt marks a record that must be refused, and then `error` holds the full message.
    std::optional<Verb> verb;
    std::string error;
  } cases[] = {
      {R"({"kind":"aside","node":"root"})", Verb{K::Aside, "root", "", ""}, ""},
      {R"({"kind":"rename","node":"x","title":""})", Verb{K::Rename, "x", "", ""}, ""},
      {R"({"kind":"move","node":"x","parent":"p","title":"ignored","extra":[1]})", Verb{K::Move, "x", "", "p"}, ""},
      {R"({"kind":"add_before","node":"x","title":"T"})", Verb{K::AddBefore, "x", "T", ""}, ""},
      {R"({"kind":"add","node":"x"})", std::nullopt, "missing field `title`"},
      {R"({"kind":"move","node":"x"})", std::nullopt, "missing field `parent`"},
      {R"({"kind":"merge"})", std::nullopt, "missing field `node`"},
      {R"({"node":"x"})", std::nullopt, "missing field `kind`"},
      {R"({"kind":"grow","node":"x"})", std::nullopt,
       "unknown variant `grow`, expected one of `add`, `add_before`, `child`, `merge`, `promote`, `demote`, "
       "`move`, `wrap`, `aside`, `rename`, `rel`, `epi`, `status`, `delete`"},
      {R"({"kind":"rename","node":7,"title":"x"})", std::nullopt, "invalid type: integer `7`, expected a string"},
      {R"({"kind":"wrap","title":null})", std::nullopt, "invalid type: null, expected a string"},
      {R"({"kind":true})", std::nullopt, "invalid type: boolean `true`, expected variant identifier"},
      {R"(["add"])", std::nullopt, "invalid type: sequence, expected internally tagged enum Verb"},
  };
  for (const Case& c : cases) {
    // The arguments must be well-formed JSON, because parse throws on broken text; the rows vary
    // the shape of the record and not its syntax.
    const Result<Verb> v = read_verb(nlohmann::json::parse(c.args));
    if (c.verb) {
      ASSERT_TRUE(v) << c.args << ": " << v.error();
      EXPECT_EQ(v.value(), *c.verb) << c.args;
    } else {
      ASSERT_FALSE(v) << c.args;
      EXPECT_EQ(v.error(), c.error) << c.args;
    }
  }
}

// Reads as T/1(A/2 B/2(B1/3) C/2) with ids 1 to 5 in text order, so id(3) is B and id(5) is C. C
// comes last, so text appended to this string becomes C's body.
const std::string kBase = h(1, "T", 1) + h(2, "A", 2) + h(2, "B", 3) + h(3, "B1", 4) + h(2, "C", 5);

// Levels and text order together decide the parents. Promoting B takes it from 2 to 1 and B1 from
// 3 to 2; C, still at level 2 but now following a level 1 heading, becomes B's child. Demoting A,
// which has no previous sibling to go under, leaves it in T at level 3. Wrapping B gives W the old
// level 2 and pushes B to 3 and B1 to 4.
TEST(Apply, VerbsReshapeTheTree) {
  struct Case {
    const char* name;
    std::string text;
    K kind;
    // `focus` is a title looked up in the result, with "root" for the root. After a delete the
    // expected focus is the next sibling, else the previous one, else the parent.
    std::string node, arg, outline, focus;
  } cases[] = {
      {"demote first child", kBase, K::Demote, "A", "", "T/1(A/3 B/2(B1/3) C/2)", "A"},
      {"demote under previous sibling", kBase, K::Demote, "B", "", "T/1(A/2(B/3(B1/4)) C/2)", "B"},
      {"promote middle sibling", kBase, K::Promote, "B", "", "T/1(A/2) B/1(B1/2 C/2)", "B"},
      {"demote root", kBase, K::Demote, "root", "", "T/2(A/3 B/3(B1/4) C/3)", "root"},
      {"add after a subtree", kBase, K::Add, "B", "N", "T/1(A/2 B/2(B1/3) N/2 C/2)", "N"},
      {"add before", kBase, K::AddBefore, "B", "N", "T/1(A/2 N/2 B/2(B1/3) C/2)", "N"},
      {"add trims the title", kBase, K::Add, "A", " \tN\u3000", "T/1(A/2 N/2 B/2(B1/3) C/2)", "N"},
      {"add flattens line breaks", kBase, K::Add, "A", "x\r\n\ny\rz", "T/1(A/2 x y z/2 B/2(B1/3) C/2)", "x y z"},
      {"child after last child", kBase, K::Child, "B", "N", "T/1(A/2 B/2(B1/3 N/3) C/2)", "N"},
      {"child of a leaf", kBase, K::Child, "A", "N", "T/1(A/2(N/3) B/2(B1/3) C/2)", "N"},
      {"child of an empty root", "", K::Child, "root", "N", "N/1", "N"},
      {"child takes its last sibling's level", h(1, "P", 1) + h(3, "Q", 2), K::Child, "P", "N", "P/1(Q/3 N/3)", "N"},
      {"new child lands before aside siblings", h(1, "T", 1) + h(2, "A", 2) + h(2, "X", 3, " aside"), K::Child, "T",
       "N", "T/1(A/2 N/2 X/2)", "N"},
      {"move under a leaf", kBase, K::Move, "C", "A", "T/1(A/2(C/3) B/2(B1/3))", "C"},
      {"move a subtree deeper", kBase, K::Move, "B", "C", "T/1(A/2 C/2(B/3(B1/4)))", "B"},
      {"move to the root", kBase, K::Move, "A", "root", "T/1(B/2(B1/3) C/2) A/1", "A"},
      {"move to own parent makes it last", kBase, K::Move, "A", "T", "T/1(B/2(B1/3) C/2 A/2)", "A"},
      {"wrap", kBase, K::Wrap, "B", "W", "T/1(A/2 W/2(B/3(B1/4)) C/2)", "W"},
      {"rename", kBase, K::Rename, "B", "  New\n ", "T/1(A/2 New/2(B1/3) C/2)", "New"},
      {"rename to nothing", kBase, K::Rename, "A", " ", "T/1(/2 B/2(B1/3) C/2)", ""},
      {"delete focuses the next sibling", kBase, K::Delete, "B", "", "T/1(A/2 C/2)", "C"},
      {"delete focuses the previous sibling", kBase, K::Delete, "C", "", "T/1(A/2 B/2(B1/3))", "B"},
      {"delete focuses the parent", kBase, K::Delete, "B1", "", "T/1(A/2 B/2 C/2)", "B"},
      // The new heading follows a body that ends inside an open fence, so the
      // re-read keeps it as text and the focus falls back to the root.
      {"added heading swallowed by a fence", h(1, "A", 1) + "```\ncode\n", K::Add, "A", "N", "A/1", "root"},
  };
  for (const Case& c : cases) {
    const Doc doc = read(c.text);
    // Taken before the verb runs, so that the last check of the loop can show that apply worked on
    // its own tree and left the caller's alone.
    const std::string before = fingerprint(doc);
    const Result<Applied> r = run(doc, c.kind, c.node, c.arg);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(outline(r->doc), c.outline) << c.name;
    // Resolved in the result and not in `doc`, because an added or renamed section can be found by
    // its new title there alone.
    EXPECT_EQ(r->focus, id_of(r->doc, c.focus)) << c.name;
    EXPECT_TRUE(testing::canonical(r->doc)) << c.name;
    EXPECT_EQ(fingerprint(doc), before) << c.name << ": the caller's tree changed";
  }
}

// Status steps through none, done, fix and back to none; epi through none, reliable, disputed,
// hypothesis and back. A value outside the cycle still has a defined next step: unverified goes to
// none, and rel=sup goes to but. Turning aside off keeps the other flags, as the st=fix row shows.
TEST(Apply, FlagVerbsCycleAndRebuildTheHeading) {
  struct Case {
    std::string flags;
    std::vector<K> presses;
    // What must stand between the id and the closing " -->", with its leading space; empty when no
    // flag is left.
    std::string expected;
  } cases[] = {
      {"", {K::Status}, " st=done"},
      {"", {K::Status, K::Status}, " st=fix"},
      {"", {K::Status, K::Status, K::Status}, ""},
      {"", {K::Epi}, " epi=reliable"},
      {"", {K::Epi, K::Epi}, " epi=disputed"},
      {"", {K::Epi, K::Epi, K::Epi}, " epi=hypothesis"},
      {"", {K::Epi, K::Epi, K::Epi, K::Epi}, ""},
      {" epi=unverified", {K::Epi}, ""},
      {"", {K::Rel}, " rel=but"},
      {" rel=but", {K::Rel}, ""},
      {" rel=sup", {K::Rel}, " rel=but"},
      {"", {K::Aside}, " aside"},
      {" aside st=fix", {K::Aside}, " st=fix"},
      {" unknown-token", {K::Rel, K::Rel}, ""},  // a rebuild drops tokens it does not know
  };
  for (const Case& c : cases) {
    Doc doc = read(h(1, "T", 1) + h(2, "X", 2, c.flags) + "body\n");
    for (K k : c.presses) {
      Result<Applied> r = run(doc, k, "X");
      ASSERT_TRUE(r) << c.flags << ": " << r.error();
      // The next press works on the result of this one, which is what turns single steps into a
      // cycle.
      doc = std::move(r->doc);
    }
    // Compares the whole line, so the order of tokens, the spacing and the id count as well as the
    // flag itself.
    EXPECT_EQ(doc.get(id(2))->heading_line, "## X <!-- vx:" + id(2) + c.expected + " -->\n") << c.flags;
    EXPECT_EQ(doc.get(id(2))->body, "body\n");
    EXPECT_TRUE(testing::canonical(doc));
  }
}

// T(A(A1) B(C(D(E(F)))) Inbox Grave), F at level 6.
const std::string kRoles = h(1, "T", 1) + h(2, "A", 2) + h(3, "A1", 3) + h(2, "B", 4) + h(3, "C", 5) + h(4, "D", 6) +
                           h(5, "E", 7) + h(6, "F", 8) + h(2, "Inbox", 9, kInbox) + h(2, "Grave", 10, kGrave);

// Aside puts a section behind its siblings; turning it off again puts it
// back where it stood, unless something moved in between.
TEST(Apply, AsideOffReturnsTheSectionWhenNothingMovedMeanwhile) {
  struct Step {
    K kind;
    // Titles are resolved when the step runs, so a step after a rename would have to use the new
    // title.
    std::string node, arg;
  };
  // In the "another aside in between" case, A goes behind C, then B goes behind A. With A's flag
  // off the order is C, A, B: A is not put back in front, and it already stands ahead of the
  // remaining aside section, so nothing moves.
  struct Case {
    std::string name;
    std::vector<Step> steps;
    std::string outline;
  } cases[] = {
      {"on, off", {{K::Aside, "A", ""}, {K::Aside, "A", ""}}, "T/1(A/2 B/2(B1/3) C/2)"},
      {"on, off with subsections", {{K::Aside, "B", ""}, {K::Aside, "B", ""}}, "T/1(A/2 B/2(B1/3) C/2)"},
      {"a rename in between moves nothing",
       {{K::Aside, "A", ""}, {K::Rename, "C", "D"}, {K::Aside, "A", ""}},
       "T/1(A/2 B/2(B1/3) D/2)"},
      {"a flag of a sibling in between moves nothing",
       {{K::Aside, "A", ""}, {K::Status, "B", ""}, {K::Aside, "A", ""}},
       "T/1(A/2 B/2(B1/3) C/2)"},
      {"two asides undone in reverse", {{K::Aside, "A", ""}, {K::Aside, "B", ""}, {K::Aside, "B", ""}, {K::Aside, "A", ""}},
       "T/1(A/2 B/2(B1/3) C/2)"},
      {"a new sibling in between: it stays last", {{K::Aside, "A", ""}, {K::Add, "B", "N"}, {K::Aside, "A", ""}},
       "T/1(B/2(B1/3) N/2 C/2 A/2)"},
      {"a sibling moved in between: it stays last", {{K::Aside, "A", ""}, {K::Move, "C", "B"}, {K::Aside, "A", ""}},
       "T/1(B/2(B1/3 C/3) A/2)"},
      {"another aside in between: it stays", {{K::Aside, "A", ""}, {K::Aside, "B", ""}, {K::Aside, "A", ""}},
       "T/1(C/2 A/2 B/2(B1/3))"},
      {"the last one never moved", {{K::Aside, "C", ""}, {K::Aside, "C", ""}}, "T/1(A/2 B/2(B1/3) C/2)"},
      {"moved away and back: its old place is gone",
       {{K::Aside, "A", ""}, {K::Move, "A", "B"}, {K::Move, "A", "T"}, {K::Aside, "A", ""}},
       "T/1(B/2(B1/3) C/2 A/2)"},
  };
  for (const Case& c : cases) {
    Doc doc = read(kBase);
    for (const Step& st : c.steps) {
      Result<Applied> r = run(doc, st.kind, st.node, st.arg);
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      // The returned Doc is handed on as it is, with no serialize and read in between, so whatever
      // a verb records in it is still there for the next step.
      doc = std::move(r->doc);
    }
    EXPECT_EQ(outline(doc), c.outline) << c.name;
    EXPECT_TRUE(testing::canonical(doc)) << c.name;
  }
  // Back where it stood is back byte for byte: the file reads as before.
  const Doc start = read(kBase);
  const Result<Applied> on = run(start, K::Aside, "B");
  ASSERT_TRUE(on) << on.error();
  const Result<Applied> off = run(on->doc, K::Aside, "B");
  ASSERT_TRUE(off) << off.error();
  // An outline shows titles and levels alone; comparing the text also catches a leftover flag or a
  // changed blank line.
  EXPECT_EQ(serialize(off->doc), serialize(start));
  // id(3) is B: the focus stays on the section whose flag was toggled.
  EXPECT_EQ(off->focus, id(3));
}

// Several rows break more than one rule, and the expected text fixes which check comes first.
// Grave is a role node and also the last sibling, and merging it reports the missing sibling.
// Merging B is refused because its next sibling is Inbox, and T cannot be moved or deleted while
// it holds role nodes. The depth limit is 6: moving B under A1 (level 3) would put B at 4 and F,
// four levels below it, at 8.
TEST(Apply, RefusalsInTheirOrder) {
  struct Case {
    K kind;
    std::string node, arg, expected;
  } cases[] = {
      {K::Aside, "nope", "", "unknown node nope"},
      {K::Add, "root", "N", "root has no siblings; use child"},
      {K::AddBefore, "root", "N", "root has no siblings; use child"},
      {K::Child, "F", "N", "already at max depth"},
      {K::Merge, "root", "", "root cannot merge"},
      {K::Merge, "Grave", "", "no next sibling to merge"},
      {K::Merge, "A1", "", "no next sibling to merge"},
      {K::Merge, "Inbox", "", "vx:role-node-fixed"},
      {K::Merge, "B", "", "vx:role-node-fixed"},
      {K::Promote, "root", "", "already at top level"},
      {K::Promote, "T", "", "already at top level"},
      {K::Demote, "F", "", "already at max depth"},
      {K::Demote, "B", "", "this section has subsections too deep to demote"},
      {K::Demote, "root", "", "this section has subsections too deep to demote"},
      {K::Move, "root", "A", "cannot move root"},
      {K::Move, "Inbox", "B", "vx:role-node-fixed"},
      {K::Move, "T", "root", "vx:role-node-fixed"},
      {K::Move, "A", "nope", "unknown node nope"},
      {K::Move, "A", "A1", "cannot move into own subtree"},
      {K::Move, "A", "A", "cannot move into own subtree"},
      {K::Move, "B", "A1", "this section is too deep to fit under that one"},
      {K::Move, "A", "F", "this section is too deep to fit under that one"},
      {K::Wrap, "root", "W", "cannot wrap root"},
      {K::Wrap, "F", "W", "subtree too deep to wrap"},
      {K::Wrap, "B", "W", "this section has subsections too deep to wrap"},
      {K::Aside, "root", "", "root cannot be aside"},
      {K::Aside, "Inbox", "", "vx:role-node-fixed"},
      {K::Rename, "root", "x", "rename the file to retitle the document"},
      {K::Rename, "Grave", "x", "vx:role-node-fixed"},
      {K::Rel, "root", "", "root has no primary edge"},
      {K::Epi, "root", "", "root carries no epi tier"},
      {K::Status, "root", "", "root carries no status"},
      {K::Delete, "root", "", "cannot delete the root"},
      {K::Delete, "Grave", "", "vx:role-node-fixed"},
      {K::Delete, "T", "", "vx:role-node-fixed"},
  };
  const Doc doc = read(kRoles);
  // Makes sure the fixture is in canonical form to begin with, so that a refusal comes from the
  // verb and not from a malformed start.
  ASSERT_TRUE(testing::canonical(doc));
  const std::string before = fingerprint(doc);
  for (const Case& c : cases) {
    const Result<Applied> r = run(doc, c.kind, c.node, c.arg);
    const std::string row = std::string(kind_name(c.kind)) + " " + c.node + " " + c.arg;
    ASSERT_FALSE(r) << row;
    EXPECT_EQ(r.error(), c.expected) << row;
    // The rows share one `doc`, so a refusal that changed it would also distort the rows after it.
    EXPECT_EQ(fingerprint(doc), before) << row;
  }
}

// B still names T as its parent, but T no longer lists it.
TEST(Apply, NodeWithoutPositionIsRefused) {
  Doc doc = read(kBase);
  auto& list = doc.get_mut(id(1))->children;
  // T lists A, B, C, so offset 1 is B. Just the link goes: B's record stays in the tree and can
  // still be looked up by id.
  list.erase(list.begin() + 1);
  struct Case {
    K kind;
    std::string arg, expected;
  } cases[] = {
      {K::Add, "N", "node has no parent"},  {K::AddBefore, "N", "node has no parent"},
      {K::Move, "A", "node has no parent"}, {K::Wrap, "W", "node has no parent"},
      {K::Delete, "", "node has no parent"}, {K::Merge, "", "root cannot merge"},
  };
  for (const Case& c : cases) {
    // Uses ids instead of run, because id_of searches by walking down from the root and B is no
    // longer listed there.
    const Result<Applied> r = apply(doc, Verb{c.kind, id(3), c.arg, c.kind == K::Move ? id(2) : ""}, "t");
    ASSERT_FALSE(r) << kind_name(c.kind);
    EXPECT_EQ(r.error(), c.expected) << kind_name(c.kind);
  }
}

TEST(Apply, RoleNodesKeepTheirHomes) {
  // Promoting S from 2 to 1 would, by text order alone, hand it the level 2 Inbox that follows,
  // just as B takes C in kBase; here Inbox has to stay under T, with S after it. Wrapping Inbox
  // leaves W as an empty sibling before it, and demoting Grave changes nothing. The last case
  // shows that a role node may move when it starts under A and goes to T.
  const std::string before_inbox = h(1, "T", 1) + h(2, "A", 2) + h(2, "S", 3) + h(2, "Inbox", 4, kInbox);
  struct Case {
    const char* name;
    std::string text;
    K kind;
    std::string node, arg, outline;
  } cases[] = {
      {"promoting the section before the inbox", before_inbox, K::Promote, "S", "", "T/1(A/2 Inbox/2) S/1"},
      {"wrapping the inbox", before_inbox, K::Wrap, "Inbox", "W", "T/1(A/2 S/2 W/2 Inbox/2)"},
      {"demoting the graveyard under the inbox", before_inbox + h(2, "Grave", 5, kGrave), K::Demote, "Grave", "",
       "T/1(A/2 S/2 Inbox/2 Grave/2)"},
      {"moving the inbox back under the top section",
       h(1, "T", 1) + h(2, "A", 2) + h(3, "Inbox", 3, kInbox) + h(2, "B", 4), K::Move, "Inbox", "T",
       "T/1(A/2 B/2 Inbox/2)"},
  };
  for (const Case& c : cases) {
    const Result<Applied> r = run(read(c.text), c.kind, c.node, c.arg);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(outline(r->doc), c.outline) << c.name;
    EXPECT_TRUE(testing::canonical(r->doc)) << c.name;
  }
}

// Moving Z, whose body ends in an open fence, in front of the inbox would
// turn the inbox's heading into code.
TEST(Apply, LosingARoleNodeIsRefused) {
  // Z comes last in the starting text, so its open fence covers no heading until the move puts it
  // between A and Inbox.
  const Doc doc = read(h(1, "T", 1) + h(2, "A", 2) + h(2, "Inbox", 3, kInbox) + h(1, "Z", 4) + "```\n");
  const Result<Applied> r = run(doc, K::Move, "Z", "A");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "vx:role-node-fixed");
}

// The sibling's title turns into a bold line unless it is already emphasised, as *Note*, _u_ and
// **b** are. Bare markers with nothing between them do not count: "**" becomes six asterisks
// (2+2+2) and "*" becomes five (2+1+2). An empty title adds no line. The separating empty line is
// left out when the body is empty or already ends with one.
TEST(Apply, MergeAppendsTheSiblingAfterAnEmptyLine) {
  struct Case {
    // `body` must be empty or end in a line break, or the sibling's heading would be glued to its
    // last line. `sibling_body` ends the text, so it may lack one.
    std::string body, title, sibling_body, expected;
  } cases[] = {
      {"x\n", "Results", "r\n", "x\n\n**Results**\nr\n"},
      {"x\r\n", "Results", "", "x\r\n\n**Results**\n"},
      {"x\n\n", "*Note*", "r", "x\n\n*Note*\nr"},
      {"", "_u_", "r\n", "_u_\nr\n"},
      {"x\n", "**b**", "", "x\n\n**b**\n"},
      {"x\n", "**", "", "x\n\n******\n"},
      {"x\n", "*", "", "x\n\n*****\n"},
      {"x\n", "", "r\n", "x\n\nr\n"},
  };
  for (const Case& c : cases) {
    const Doc doc = read(h(1, "A", 1) + c.body + h(1, c.title, 2) + c.sibling_body);
    const Result<Applied> r = apply(doc, Verb{K::Merge, id(1), "", ""}, "t");
    ASSERT_TRUE(r) << c.title << ": " << r.error();
    // The root and the merged section remain.
    EXPECT_EQ(r->doc.size(), 2u);
    EXPECT_EQ(r->doc.get(id(1))->body, c.expected) << c.title;
    EXPECT_EQ(r->focus, id(1));
  }
}

TEST(Apply, MergeFeedsTheLastVisibleDescendantAndAdoptsChildren) {
  // A's last child, Side, is aside and is passed over, so the text of Results goes to A1 and not
  // to A or Side. R1 loses its parent and is adopted by A.
  const Doc doc = read(h(1, "T", 1) + h(2, "A", 2) + "a\n" + h(3, "A1", 3) + "a1\n" + h(3, "Side", 4, " aside") +
                       "side\n" + h(2, "Results", 5) + "r\n" + h(3, "R1", 6) + "r1\n");
  const Result<Applied> r = run(doc, K::Merge, "A");
  ASSERT_TRUE(r) << r.error();
  // R1 keeps level 3 and goes in front of Side, since aside children come last.
  EXPECT_EQ(outline(r->doc), "T/1(A/2(A1/3 R1/3 Side/3))");
  EXPECT_EQ(r->doc.get(id(3))->body, "a1\n\n**Results**\nr\n");
  EXPECT_EQ(r->doc.get(id(4))->body, "side\n");
  EXPECT_TRUE(testing::canonical(r->doc));
}

// Aside children move last if they sit at the smallest level among their siblings, and they keep
// their order, X before Y. In the second case X is at level 3 and A at 2; written after A, X would
// be read back as A's child, so it stays in front. The third case applies the rule to the root's
// own children.
TEST(Canonicalize, MovesAsideChildrenOfTheSmallestLevelLast) {
  struct Case {
    std::string text, outline;
  } cases[] = {
      {h(1, "T", 1) + h(2, "X", 2, " aside") + h(2, "A", 3) + h(2, "Y", 4, " aside") + h(2, "B", 5),
       "T/1(A/2 B/2 X/2 Y/2)"},
      {h(1, "T", 1) + h(3, "X", 2, " aside") + h(2, "A", 3), "T/1(X/3 A/2)"},
      {h(1, "X", 1, " aside") + h(1, "A", 2), "A/1 X/1"},
  };
  for (const Case& c : cases) {
    const Doc doc = canonicalize(read(c.text), "t");
    EXPECT_EQ(outline(doc), c.outline) << c.text;
    EXPECT_TRUE(testing::canonical(doc)) << c.text;
  }
}

// A result shares every node the verb left alone, and the changed node's
// body, with the tree it came from.
TEST(Canonicalize, SharesWhatDidNotChange) {
  const Doc doc = read(kRoles + "inbox text\n");
  const Doc again = canonicalize(doc, "t");
  // Compares the shared pointers and not the contents: canonicalizing a tree that is already in
  // order must hand back the very same records.
  doc.for_each([&](const Node& n) { EXPECT_EQ(again.get_shared(n.id), doc.get_shared(n.id)) << n.title; });

  // Promoting B makes C its child: C's record is new, its body is not.
  const Doc base = read(kBase + "c text\n");
  const Result<Applied> promoted = run(base, K::Promote, "B");
  ASSERT_TRUE(promoted) << promoted.error();
  // C's parent changes from T to B, so its record cannot be shared any longer, while the check
  // after this one requires the body's buffer to be reused.
  EXPECT_NE(promoted->doc.get_shared(id(5)), base.get_shared(id(5)));
  EXPECT_TRUE(promoted->doc.get(id(5))->body.same_buffer(base.get(id(5))->body));

  // Flag verbs are allowed on a role node, although merge, move, aside, rename and delete are
  // refused in the table above.
  const Result<Applied> marked = run(doc, K::Status, "Inbox");
  ASSERT_TRUE(marked) << marked.error();
  doc.for_each([&](const Node& n) {
    if (n.id == id(9)) {
      EXPECT_NE(marked->doc.get_shared(n.id), doc.get_shared(n.id));
      EXPECT_TRUE(marked->doc.get(n.id)->body.same_buffer(n.body));
    } else {
      // This includes T, the parent of the changed node: it lists its children by id, so a new
      // record for Inbox needs no new record for T.
      EXPECT_EQ(marked->doc.get_shared(n.id), doc.get_shared(n.id)) << n.title;
    }
  });
}

TEST(Subtree, Helpers) {
  // Adds Z as a second top section whose last child is aside; the role nodes stay under T, with
  // ids 9 and 10.
  const Doc doc = read(kRoles + h(1, "Z", 11) + h(2, "Z1", 12) + h(2, "Zs", 13, " aside"));
  EXPECT_EQ(subtree_tail(doc, id(11)), id(12));  // the aside last child is skipped
  // Follows the last child down from B through C, D and E to F. A leaf, as in the next check, is
  // its own tail.
  EXPECT_EQ(subtree_tail(doc, id(4)), id(8));
  EXPECT_EQ(subtree_tail(doc, id(8)), id(8));
  // T counts because of its descendants, while Inbox in the next check counts by itself.
  EXPECT_TRUE(holds_role_node(doc, id(1)));
  EXPECT_TRUE(holds_role_node(doc, id(9)));
  EXPECT_FALSE(holds_role_node(doc, id(4)));
  // F sits at level 6 below B, so a shift of 1 would take it to 7 although B itself would fit at
  // 3.
  EXPECT_TRUE(would_overflow(doc, id(4), 1));
  EXPECT_FALSE(would_overflow(doc, id(4), 0));
  // The lower bound counts as well: T at level 1 would drop to 0, while A and A1 in the next check
  // go to 1 and 2.
  EXPECT_TRUE(would_overflow(doc, id(1), -1));
  EXPECT_FALSE(would_overflow(doc, id(2), -1));
  // Pairs the id of a role node with the id of its parent, here T for both.
  EXPECT_EQ(role_homes(doc), (RoleHomes{{id(9), id(1)}, {id(10), id(1)}}));

  Doc shifted = doc;
  // B goes from 2 to 5 and C from 3 to 6. D, E and F would pass the limit and stop at 6, so a
  // shift this large flattens the lower levels; would_overflow tells beforehand whether that would
  // happen.
  shift_levels(shifted, id(4), 3);
  EXPECT_EQ(shifted.get(id(4))->level, 5);
  EXPECT_EQ(shifted.get(id(8))->level, 6);  // clamped
  // The heading text is rewritten along with the level, with five # signs for level 5.
  EXPECT_EQ(shifted.get(id(4))->heading_line, "##### B <!-- vx:" + id(4) + " -->\n");
  EXPECT_EQ(doc.get(id(4))->level, 2);  // the copy changed, not the original
}

}  // namespace
}  // namespace plumeo
