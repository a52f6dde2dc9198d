/*
 * Checks that a document read by parse_inner comes back out of serialize as the same bytes, and
 * that the writer adds line feeds where edits leave a heading in mid-line. Literal texts and files
 * from disk take the round trip, which holds only while the Doc's rewritten flag is false. The
 * edited trees change nodes through get_mut, then compare serialize with the expected text and
 * with the joined output of serialize_pieces.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "parse.h"
#include "testing.h"

namespace plumeo {
namespace {

using testing::id;

// The ending is a parameter so that a case can use CRLF or, with "", leave the heading as an
// unterminated last line.
std::string heading(int n, std::string_view ending = "\n") {
  return "# S" + std::to_string(n) + " <!-- vx:" + id(n) + " -->" + std::string(ending);
}

// Reading then writing gives the same bytes whenever the reader changed nothing.
TEST(Writer, RoundTripsByteForByte) {
  // had_bom is a single flag, so in the case with two byte-order marks the second has to survive
  // as text of the tree.
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF",
      "\xEF\xBB\xBF\xEF\xBB\xBF" + heading(1),
      "no newline at end",
      "root\r\n" + heading(1, "\r\n") + "a\r\nb\n" + heading(2, "\r\n") + "last",
      heading(1, ""),
      heading(1) + heading(2, ""),
      "\xEF\xBB\xBF" + heading(1, "\r\n") + "x\r\n",
      "lone\rcarriage\n" + heading(1) + "\n\n\n",
      heading(1) + "```\n# not\n```\n" + heading(2),
  };
  for (const std::string& text : cases) {
    const Doc d = parse_inner(text, "t", true);
    ASSERT_FALSE(d.rewritten) << text;
    EXPECT_EQ(serialize(d), text) << text;
    EXPECT_TRUE(testing::canonical(d)) << text;
  }
}

TEST(Writer, FilesFromDisk) {
  for (const char* name : {"essay.md", "mixed-endings.md"}) {
    std::ifstream in(std::string(PLUMEO_TEST_DATA) + "/" + name, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // A file that failed to open reads as empty and would pass the round trip without testing
    // anything.
    ASSERT_FALSE(text.empty()) << name;
    const Doc d = parse_inner(text, "t", true);
    EXPECT_FALSE(d.rewritten) << name;
    EXPECT_EQ(serialize(d), text) << name;
  }
}

// Trees changed in memory: the writer adds a line feed only where a heading
// would otherwise not start a line.
TEST(Writer, AddsLineFeedsOnlyWhereNeeded) {
  struct Case {
    const char* name;
    std::string root_body;
    std::string heading_ending;
    std::string body;
    std::string expected;
  } cases[] = {
      {"root body without newline", "abc", "\n", "", "abc\n" + heading(1)},
      {"last heading without ending, empty body", "", "", "", heading(1, "")},
      {"last heading without ending, body", "", "", "x", heading(1, "") + "\nx"},
      {"crlf file still gets a bare line feed", "a\r\nb", "\r\n", "", "a\r\nb\n" + heading(1, "\r\n")},
  };
  for (const Case& c : cases) {
    Doc d = parse_inner(heading(1), "t", false);
    // The parsed heading only supplies a root and one node; their texts are replaced here. Root
    // body "abc" must gain one line feed before the heading, while an empty root body gains none.
    d.get_mut("root")->body = Text(c.root_body);
    Node* n = d.get_mut(id(1));
    n->heading_line = Text(heading(1, c.heading_ending));
    n->body = Text(c.body);
    EXPECT_EQ(serialize(d), c.expected) << c.name;
    // The pieces a save writes and compares join to the same text, none empty.
    for (const bool bom : {false, true}) {
      std::string joined;
      serialize_pieces(walk_order(d), bom, [&](std::string_view p) {
        EXPECT_FALSE(p.empty()) << c.name;
        joined += p;
      });
      EXPECT_EQ(joined, serialize(walk_order(d), bom)) << c.name;
    }
  }

  // The same rule holds between a node's body and the heading of its first child.
  Doc d = parse_inner(heading(1) + "## C <!-- vx:" + id(2) + " -->\n", "t", false);
  d.get_mut(id(1))->body = Text("body without newline");
  EXPECT_EQ(serialize(d), heading(1) + "body without newline\n## C <!-- vx:" + id(2) + " -->\n");
}

TEST(Writer, EmptyRootAlone) {
  Doc d = parse_inner("", "t", false);
  EXPECT_EQ(serialize(d), "");
  d.had_bom = true;
  EXPECT_EQ(serialize(d), "\xEF\xBB\xBF");
}

}  // namespace
}  // namespace plumeo
