/*
 * Checks the document tree in memory: its walks, positions, invariants, heading lines, JSON form
 * and copy behaviour. Tests mostly build a Doc by passing lines from annotated through read, and
 * name nodes by the number given to id. Those that need a damaged or changed tree go through
 * get_mut, put or erase and then query the same Doc. Heading lines and JSON are tested on single
 * nodes from fresh_node, without a tree around them.
 */
#include "model.h"

#include <gtest/gtest.h>

#include "parse.h"
#include "testing.h"

namespace plumeo {
namespace {

using testing::id;

// "doc" becomes the title of the root, and false turns normalization off, so the text is taken as
// it stands.
Doc read(std::string_view text) { return parse_inner(text, "doc", false); }

// annotated(2, "B", 2) gives "## B" followed by the vx comment with id(2). Flags must begin with a
// space, since none is added between them and the id.
std::string annotated(int level, std::string_view title, int n, std::string_view flags = "") {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) +
         std::string(flags) + " -->\n";
}

TEST(Model, DocumentWithoutHeadingsIsRootAlone) {
  const Doc d = read("just prose\nmore\n");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.get("root")->body, "just prose\nmore\n");
  EXPECT_EQ(d.get("root")->title, "doc");
  EXPECT_EQ(d.spec_root(), "root");
  EXPECT_TRUE(testing::canonical(d, "doc"));
}

// A section stands in for the root only when it is the single top one and has level 1. Two level 1
// sections, a lone level 2 or an empty text give "root".
TEST(Model, SpecRoot) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {annotated(1, "Only", 1) + annotated(2, "Sub", 2), id(1)},
      {annotated(1, "A", 1) + annotated(1, "B", 2), "root"},
      {annotated(2, "Alone", 1), "root"},
      {"", "root"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text).spec_root(), c.expected) << c.text;
}

TEST(Model, WalksAndPositions) {
  // The tree is A with children B and D, and C below B. dfs lists a parent before its children,
  // hence B, C, D.
  const Doc d = read(annotated(1, "A", 1) + annotated(2, "B", 2) + annotated(3, "C", 3) + annotated(2, "D", 4));
  EXPECT_EQ(d.dfs("root"), (std::vector<std::string>{"root", id(1), id(2), id(3), id(4)}));
  EXPECT_EQ(d.dfs(id(3)), std::vector<std::string>{id(3)});
  EXPECT_TRUE(d.dfs("nope").empty());

  // position gives the parent id and a zero-based index among its children. D has index 1, not 2,
  // because C belongs to B. The root and unknown ids have no position.
  EXPECT_FALSE(d.position("root"));
  EXPECT_EQ(d.position(id(2)), (std::pair<std::string, size_t>{id(1), 0}));
  EXPECT_EQ(d.position(id(4)), (std::pair<std::string, size_t>{id(1), 1}));
  EXPECT_FALSE(d.position("nope"));

  // The first argument is the node, the second the possible ancestor; a node counts as part of its
  // own subtree.
  EXPECT_TRUE(d.is_in_subtree(id(3), id(3)));
  EXPECT_TRUE(d.is_in_subtree(id(3), id(1)));
  EXPECT_TRUE(d.is_in_subtree(id(3), "root"));
  EXPECT_FALSE(d.is_in_subtree("root", id(1)));
  EXPECT_FALSE(d.is_in_subtree(id(4), id(2)));
  EXPECT_FALSE(d.is_in_subtree("nope", "root"));
}

TEST(Model, DfsSkipsMissingChildrenAndSurvivesCycles) {
  Doc d = read(annotated(1, "A", 1) + annotated(2, "B", 2));
  d.get_mut(id(1))->children.insert(d.get_mut(id(1))->children.begin(), "ghost");
  EXPECT_EQ(d.dfs("root"), (std::vector<std::string>{"root", id(1), id(2)}));
  d.get_mut(id(2))->children.push_back(id(1));  // a loop back to an ancestor
  // Following the loop blindly would not end. The bound of three nodes leaves open which are
  // listed, but rules out repeats beyond the document's size.
  EXPECT_LE(d.dfs("root").size(), d.size());
}

// Each row breaks one invariant of a valid three-node tree.
TEST(Model, CheckInvariantsMessages) {
  const std::string text = annotated(1, "A", 1) + annotated(1, "B", 2, " aside role=inbox");
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*mutate)(Doc&);
    std::string expected;
  } cases[] = {
      {"no root", [](Doc& d) { d.erase("root"); }, "missing root"},
      {"root parent", [](Doc& d) { d.get_mut("root")->parent = id(1); }, "root must not have a parent"},
      {"orphan",
       [](Doc& d) {
         // The new node names root as its parent but is in no list of children, so a walk reaches
         // 3 of the 4 nodes.
         Node n = fresh_node(id(9), 1, "X", "root");
         d.put(n);
       },
       "spine not a tree: 3 reachable of 4 nodes"},
      {"dangling", [](Doc& d) { d.get_mut(id(1))->children.push_back("ghost"); }, "dangling child id"},
      {"broken parent", [](Doc& d) { d.get_mut(id(2))->parent = id(1); }, "parent link broken for " + id(2)},
      {"missing parent", [](Doc& d) { d.get_mut(id(1))->parent.reset(); }, "parent link broken for " + id(1)},
      {"role not aside", [](Doc& d) { d.get_mut(id(2))->aside = false; }, "role node " + id(2) + " is not aside"},
      {"duplicate role",
       [](Doc& d) {
         // The node gets aside too, since a role without it is an error of its own and would hide
         // the duplicate.
         d.get_mut(id(1))->role = NodeRole::Inbox;
         d.get_mut(id(1))->aside = true;
       },
       "duplicate role Inbox"},
  };
  EXPECT_TRUE(read(text).check_invariants());
  for (const Case& c : cases) {
    // Parsed anew for each row, so one row's damage does not reach the next.
    Doc d = read(text);
    c.mutate(d);
    const Status sound = d.check_invariants();
    EXPECT_EQ(sound ? "(none)" : sound.error(), c.expected) << c.name;
  }
  EXPECT_EQ(Doc().check_invariants().error(), "missing root");
}

TEST(Model, RebuildHeadingLineKeepsEndingAndOrdersFlags) {
  Node n = fresh_node(id(1), 2, "Objections", "root");
  EXPECT_EQ(n.heading_line, "## Objections <!-- vx:" + id(1) + " -->\n");
  // The fields are set in another order than the line lists them: aside, role, render, rel, epi,
  // st. The order must come from rebuild_heading_line.
  n.aside = true;
  n.status = NodeStatus::Fix;
  n.epi = "disputed";
  n.rel = "but";
  n.render = RenderMode::Flat;
  n.role = NodeRole::Grave;
  // The ending is taken over from the old line, including none at all. An empty old line has no
  // ending to copy and gets a newline.
  struct Case {
    std::string old_line;
    std::string ending;
  } cases[] = {{"x\r\n", "\r\n"}, {"x\n", "\n"}, {"x", ""}, {"", "\n"}};
  for (const Case& c : cases) {
    n.heading_line = Text(c.old_line);
    rebuild_heading_line(n);
    EXPECT_EQ(n.heading_line, "## Objections <!-- vx:" + id(1) +
                                  " aside role=grave render=flat rel=but epi=disputed st=fix -->" + c.ending)
        << c.old_line;
  }
  // The root has no heading, so rebuilding clears whatever its line held.
  Node root;
  root.id = "root";
  root.heading_line = Text("junk\n");
  rebuild_heading_line(root);
  EXPECT_TRUE(root.heading_line.empty());
}

// Levels are brought into 1 to 6: 0 becomes 1 and 9 becomes 6, in the field and in the number of
// hashes.
TEST(Model, FreshNodeClampsLevel) {
  EXPECT_EQ(fresh_node(id(1), 0, "a", "root").level, 1);
  EXPECT_EQ(fresh_node(id(1), 9, "a", "root").level, 6);
  EXPECT_EQ(fresh_node(id(1), 9, "a", "root").heading_line, "###### a <!-- vx:" + id(1) + " -->\n");
  const Node n = fresh_node(id(1), 3, "a", "p");
  EXPECT_TRUE(n.body.empty());
  EXPECT_TRUE(n.children.empty());
  EXPECT_EQ(n.parent, "p");
}

TEST(Model, NodeJsonKeysAndOmissions) {
  // With no values set, role, rel, epi and status are left out, while render is written as null.
  const Node plain = fresh_node(id(1), 2, "T", "root");
  EXPECT_EQ(node_json(plain).dump(),
            R"({"id":")" + id(1) + R"(","level":2,"title":"T","body":"","aside":false,"render":null,"children":[],"parent":"root"})");

  Node full = plain;
  full.body = Text("b\n");
  full.aside = true;
  full.role = NodeRole::Inbox;
  full.render = RenderMode::Silent;
  full.rel = "but";
  full.epi = "reliable";
  full.status = NodeStatus::Done;
  full.children = {id(2)};
  EXPECT_EQ(node_json(full).dump(),
            R"({"id":")" + id(1) +
                R"(","level":2,"title":"T","body":"b\n","aside":true,"role":"inbox","render":"silent","rel":"but","epi":"reliable","status":"done","children":[")" +
                id(2) + R"("],"parent":"root"})");

  Node root;
  root.id = "root";
  std::vector<std::string> keys;
  // Kept in a named variable because items() refers to the object it iterates; ordered_json
  // returns the keys in insertion order. The root has no parent key.
  const nlohmann::ordered_json j = node_json(root);
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "level", "title", "body", "aside", "render", "children"}));
}

TEST(Model, CopiesShareNodesUntilChanged) {
  const Doc original = read(annotated(1, "A", 1) + "body a\n" + annotated(2, "B", 2) + "body b\n");
  Doc copy = original;
  EXPECT_EQ(copy.get(id(1)), original.get(id(1)));  // same object, not a copy
  // get_mut gives the copy its own node before the change, so the original keeps its title. The
  // body text is still shared, and B, which was not touched, stays the same object in both.
  copy.get_mut(id(1))->title = "changed";
  EXPECT_EQ(original.get(id(1))->title, "A");
  EXPECT_EQ(copy.get(id(1))->title, "changed");
  EXPECT_TRUE(copy.get(id(1))->body.same_buffer(original.get(id(1))->body));
  EXPECT_EQ(copy.get(id(2)), original.get(id(2)));
  copy.erase(id(2));
  EXPECT_TRUE(original.get(id(2)));
  EXPECT_EQ(original.size(), 3u);
}

}  // namespace
}  // namespace plumeo
