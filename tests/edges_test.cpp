/*
 * Checks how links between sections are found, listed and kept up to date. Single lines come
 * first: code spans are blanked out and links located by position. Whole documents follow, where
 * scan turns links into edges from the section that holds them to the section they name,
 * embed_cycle looks for loops among the embeds, and refresh_link_titles rewrites link texts to the
 * current titles. The helpers build headings and links from the same small numbers, so a link and
 * its target agree by id. The last test runs the built program and reads the edges from its
 * output.
 */
#include "edges.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "parse.h"
#include "testing.h"

namespace plumeo {
namespace {

using testing::id;

Doc read(std::string_view text) { return parse_inner(text, "doc", false); }

std::string heading(int level, std::string_view title, int n, std::string_view flags = "") {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) +
         std::string(flags) + " -->\n";
}

std::string link(std::string_view text, int target, std::string_view suffix = "") {
  return "[" + std::string(text) + "](vx://" + id(target) + std::string(suffix) + ")";
}

// Each blanked span becomes as many spaces as it had characters, so positions found in the masked
// line also hold in the original. In the last case the first two runs of three pair up, and the
// third has no partner and stays.
TEST(Edges, MaskInlineCodeBlanksSpansAndKeepsLength) {
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"a `b` c", "a     c"},
      {"``a`b`` x", "        x"},      // a single backtick inside a double-backtick span
      {"`open only", "`open only"},     // no closing run: ordinary text
      {"``a` x", "``a` x"},             // runs of different lengths do not pair
      {"`a` and `b`", "    and    "},
      {"```x``` ``` y", "        ``` y"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_inline_code(c.line), c.expected) << c.line;
}

// A hit holds the target, the relation, the positions of the opening and closing bracket, and
// whether "!" stands before it. In "see [A](...)" the brackets are at 4 and 6.
TEST(Edges, ScanLineFindsLinksAndTheirTexts) {
  // An id has 26 characters, so link("A", 1) is 36 long. With " and " behind it the next link
  // opens at 41 and its text closes at 43, as one of the cases expects.
  const std::string a = id(1), b = id(2);
  struct Case {
    std::string line;
    std::vector<LinkHit> expected;
  } cases[] = {
      {"see " + link("A", 1), {{a, std::nullopt, 4, 6, false}}},
      {"!" + link("A", 1, "?rel=sup"), {{a, "sup", 1, 3, true}}},
      {link("A", 1, "?rel=but"), {{a, "but", 0, 2, false}}},
      {link("A", 1, "?rel="), {{a, std::nullopt, 0, 2, false}}},
      {link("A", 1, "?other"), {{a, std::nullopt, 0, 2, false}}},
      {link("A", 1, "#x"), {}},
      {"[A](vx://" + a, {}},                                  // no ")"
      {"[A](vx://01ARZ3NDEKTSV4RRFFQ69G5FAU)", {}},           // U is not base 32
      {"[A](vx://81ARZ3NDEKTSV4RRFFQ69G5FAV)", {}},           // beyond 128 bits
      {link("a [b] c", 1), {{a, std::nullopt, 0, 8, false}}},  // balanced brackets stay inside
      {link("a \\[ b", 1), {{a, std::nullopt, 0, 7, false}}},  // an escaped bracket is text
      {"x \\" + link("A", 1), {}},                            // the opening bracket itself escaped
      {"[a\\\\" + link("b", 1), {{a, std::nullopt, 4, 6, false}}},  // an even run of backslashes escapes nothing
      {link("A", 1) + " and " + link("B", 2, "?rel=sup"),
       {{a, std::nullopt, 0, 2, false}, {b, "sup", 41, 43, false}}},
      {"no brackets](vx://" + a + ")", {}},
      {"no](vx://" + a + ") " + link("B", 2), {{b, std::nullopt, 37, 39, false}}},  // a failed walk does not stop the next
  };
  // An empty "?rel=" and an unknown query both give a link without a relation, but "#x" after the
  // id makes it no link at all.
  for (const Case& c : cases) EXPECT_EQ(scan_line(c.line), c.expected) << c.line;
}

TEST(Edges, ScanListsEdgesInDocumentOrderOutsideCode) {
  // The first link stands before any heading, so its edge starts at "root". The links in the code
  // span and in the fence must not appear.
  const std::string text = "root " + link("A", 1) + "\n" +                            //
                           heading(1, "A", 1) + "`" + link("x", 2) + "` " + link("B", 2, "?rel=but") + "\n" +
                           "```\n" + link("in fence", 2) + "\n```\n" +                //
                           heading(2, "B", 2) + "!" + link("A", 1, "?rel=sup") + " " + link("gone", 9) + "\r\n";
  const std::vector<Edge> edges = scan(read(text));
  // An embed drops its relation: "?rel=sup" on the embed of A is gone here, although scan_line
  // reports it. Nothing has id 9, so that edge is dangling but still listed.
  const std::vector<Edge> expected = {
      {"root", id(1), EdgeKind::Ref, std::nullopt, false},
      {id(1), id(2), EdgeKind::Ref, "but", false},
      {id(2), id(1), EdgeKind::Embed, std::nullopt, false},
      {id(2), id(9), EdgeKind::Ref, std::nullopt, true},
  };
  EXPECT_EQ(edges, expected);
}

TEST(Edges, JsonKeysInOrderAndRelOmittedWhenAbsent) {
  // An absent relation leaves out its key instead of writing null.
  EXPECT_EQ(edge_json({"a", "b", EdgeKind::Ref, "but", false}).dump(),
            R"({"from":"a","to":"b","kind":"ref","rel":"but","dangling":false})");
  EXPECT_EQ(edge_json({"a", "b", EdgeKind::Embed, std::nullopt, true}).dump(),
            R"({"from":"a","to":"b","kind":"embed","dangling":true})");
}

// The first title is repeated at the end to close the loop. Sections that only lead into it are
// left out: A embeds B, B embeds C and C embeds B, which gives B, C, B. In the diamond D is
// reached twice, but by separate paths and not from itself, so a search that merely marked visited
// sections would report it wrongly.
TEST(Edges, EmbedCycleReportsTitlesAlongTheCycle) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::vector<std::string>> expected;
  } cases[] = {
      {"two-node cycle", heading(1, "A", 1) + "!" + link("B", 2) + "\n" + heading(1, "B", 2) + "!" + link("A", 1) + "\n",
       std::vector<std::string>{"A", "B", "A"}},
      {"self embed", heading(1, "A", 1) + "!" + link("A", 1) + "\n", std::vector<std::string>{"A", "A"}},
      {"longer cycle behind a chain",
       heading(1, "A", 1) + "!" + link("B", 2) + "\n" + heading(1, "B", 2) + "!" + link("C", 3) + "\n" +
           heading(1, "C", 3) + "!" + link("B", 2) + "\n",
       std::vector<std::string>{"B", "C", "B"}},
      {"references do not count", heading(1, "A", 1) + link("B", 2) + "\n" + heading(1, "B", 2) + link("A", 1) + "\n",
       std::nullopt},
      {"a diamond is no cycle",
       heading(1, "A", 1) + "!" + link("B", 2) + " !" + link("C", 3) + "\n" + heading(1, "B", 2) + "!" + link("D", 4) +
           "\n" + heading(1, "C", 3) + "!" + link("D", 4) + "\n" + heading(1, "D", 4),
       std::nullopt},
      {"dangling embeds do not count", heading(1, "A", 1) + "!" + link("X", 9) + "\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(embed_cycle(read(c.text)), c.expected) << c.name;
}

TEST(Edges, RefreshRewritesLinkTextsToEscapedTitles) {
  // Two links here are to be rewritten. The one in the code span, the one in the fence and the one
  // to a missing section must keep their texts, and the CRLF must survive.
  const std::string body = "see " + link("old", 2) + " and !" + link("x", 3) + " `" + link("code", 2) + "` " +
                           link("lost", 9) + "\r\n```\n" + link("fenced", 2) + "\n```\n";
  Doc doc = read(heading(1, "A", 1) + body + heading(1, "B]", 2) + heading(1, "a\\b[c]", 3));
  ASSERT_TRUE(refresh_link_titles(doc));
  // Brackets and backslashes in a title are escaped, so "B]" becomes "B\]"; a bare "]" would end
  // the link text too early.
  EXPECT_EQ(doc.get(id(1))->body, "see " + link("B\\]", 2) + " and !" + link("a\\\\b\\[c\\]", 3) + " `" +
                                      link("code", 2) + "` " + link("lost", 9) + "\r\n```\n" + link("fenced", 2) +
                                      "\n```\n");
  EXPECT_TRUE(testing::canonical(doc, "doc"));
  // Two rewritten links and the dangling one make three; those in code are not counted.
  EXPECT_EQ(scan(doc).size(), 3u);  // the escaped texts still read as links
}

// The outer link's new text replaces the inner link along with its text.
TEST(Edges, RefreshOfNestedLinksKeepsTheOuterOne) {
  // Both links have outdated texts, and the inner one lies within the text of the outer. Rewriting
  // both by their old positions would damage the line, so the outer text wins.
  Doc doc = read(heading(1, "A", 1) + "[x " + link("a", 2) + " y](vx://" + id(3) + ")\n" + heading(1, "B", 2) +
                 heading(1, "C", 3));
  ASSERT_TRUE(refresh_link_titles(doc));
  EXPECT_EQ(doc.get(id(1))->body, link("C", 3) + "\n");
}

TEST(Edges, RefreshWithNothingToChangeCopiesNothing) {
  // The link text already has the escaped form of the title "B]", so it must be compared after
  // escaping; comparing with the plain title would see a change each time.
  const Doc before = read(heading(1, "A", 1) + link("B\\]", 2) + "\n" + heading(1, "B]", 2));
  Doc doc = before;
  EXPECT_FALSE(refresh_link_titles(doc));
  // The same pointer in both documents shows that the section is still shared and was not copied
  // for a change that never came.
  EXPECT_EQ(doc.get_shared(id(1)), before.get_shared(id(1)));
}

// The command line lists the scan under "edges", right after "nodes".
TEST(Edges, InspectPrintsEdgesAfterNodes) {
  testing::TempDir dir;
  const std::string file = dir.file("essay.md");
  // The stream is a temporary, so the file is closed and complete at the end of this statement,
  // before the program starts.
  std::ofstream(file, std::ios::binary) << heading(1, "A", 1) << "!" << link("B", 2, "?rel=but") << "\n"
                                        << heading(1, "B", 2);
  FILE* p = popen((std::string(PLUMEO_BINARY) + " inspect '" + file + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  ASSERT_EQ(pclose(p), 0);

  // The ordered type keeps the keys as printed; the default one would sort them and hide a wrong
  // order.
  const auto j = nlohmann::ordered_json::parse(out);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[4], "nodes");
  EXPECT_EQ(keys[5], "edges");
  // The link carried a relation, but as an embed it is printed without one.
  EXPECT_EQ(j["edges"].dump(), R"([{"from":")" + id(1) + R"(","to":")" + id(2) + R"(","kind":"embed","dangling":false}])");
}

}  // namespace
}  // namespace plumeo
