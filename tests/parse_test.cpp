/*
 * Checks how document text becomes a tree of sections and how that tree is written back. load
 * reads with normalization, which may rewrite lines; reread takes the text as it stands. Tests
 * compare titles, flags, bodies or parents, and many then pass the tree to testing::canonical.
 * settles chains load, serialize and load to show that the first open leaves the second nothing to
 * change. The rows of lines.json go through both FenceTracker and load, so the line classifier and
 * the reader are held to the same table.
 */
#include "parse.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "docgen.h"
#include "testing.h"
#include "util/ulid.h"

namespace plumeo {
namespace {

using testing::id;

Doc load(std::string_view text) { return parse_inner(text, "doc", true); }
Doc reread(std::string_view text) { return parse_inner(text, "doc", false); }

// Titles of the non-root nodes in walk order.
std::vector<std::string> titles(const Doc& d) {
  std::vector<std::string> out;
  // The walk starts with the root itself, whose title is the document name, so it has to be
  // skipped.
  d.walk("root", [&](const Node& n) {
    if (n.id != "root") out.push_back(n.title);
  });
  return out;
}

// at(0) throws when the document has no section. The reference points into the Doc, which must
// outlive it.
const Node& first_section(const Doc& d) { return *d.get(d.get("root")->children.at(0)); }

TEST(Reader, HeadingWithoutCommentGetsIdAndIsRewritten) {
  // The ending survives the rewrite, even when the last line has none, while the spaces after the
  // title are dropped.
  for (std::string_view ending : {"\n", "\r\n", ""}) {
    const Doc d = load("# A  " + std::string(ending));
    const Node& a = first_section(d);
    EXPECT_EQ(a.title, "A");
    EXPECT_TRUE(is_ulid(a.id));
    EXPECT_EQ(a.heading_line, "# A <!-- vx:" + a.id + " -->" + std::string(ending));
    EXPECT_TRUE(d.rewritten);
    EXPECT_TRUE(testing::canonical(d, "doc"));
  }
}

// A closing run of hashes is dropped when white space and a title stand before it: "A ##" gives
// "A", but "C#" and a lone "###" stay. The vx comment counts only with a well-formed id and
// nothing after it; otherwise it remains part of the title.
TEST(Reader, Titles) {
  struct Case {
    std::string line;
    std::string title;
  } cases[] = {
      {"## A ##", "A"},
      {"## C#", "C#"},
      {"## ###", "###"},
      {"# #", "#"},
      {"#", ""},
      {"##\tTabbed\t", "Tabbed"},
      {"# 标题\u3000", "标题"},  // ideographic space is white space
      {"# A #  <!-- vx:" + id(1) + " -->", "A"},
      {"# A <!-- note -->", "A <!-- note -->"},
      {"# A <!-- vx:BAD -->", "A <!-- vx:BAD -->"},
      {"# A <!-- vx:" + id(1) + " --> tail", "A <!-- vx:" + id(1) + " --> tail"},
  };
  for (const Case& c : cases) {
    const Doc d = load(c.line + "\n");
    ASSERT_EQ(titles(d), std::vector<std::string>{c.title}) << c.line;
    EXPECT_TRUE(testing::canonical(d, "doc")) << c.line;
  }
}

// Here sections counts the root's direct children. Up to three leading spaces are accepted when
// normalizing, but four or a tab are not. A fence of four tildes is not closed by three, so both
// headings in that row stay hidden. A div block ends at the blank line, whereas pre runs on to its
// closing tag.
TEST(Reader, WhatIsNoHeading) {
  struct Case {
    std::string text;
    bool normalize;
    size_t sections;
  } cases[] = {
      {"#A\n", true, 0},
      {"####### seven\n", true, 0},
      {"    # A\n", true, 0},
      {" # A\n", false, 0},
      {" # A\n", true, 1},
      {"   ## A\n", true, 1},
      {"\t# A\n", true, 0},
      {"```\n# A\n```\n", true, 0},
      {"~~~~\n# A\n~~~\n# B\n~~~~\n", true, 0},
      {"``` a`b\n# A\n", true, 1},  // a backtick in the info string: no fence
      {"<!--\n# A\n-->\n# B\n", true, 1},
      {"<div>\n# A\n\n# B\n", true, 1},
      {"<pre>\n\n# A\n</pre>\n# B\n", true, 1},
      {"<?php\n# A\n?>\n", true, 0},
      {"<!DOCTYPE\n# A\n>\n", true, 0},
      {"<![CDATA[\n# A\n]]>\n", true, 0},
      {"<custom-tag>\n# A\n\n# B\n", true, 1},
      {"para\n<custom-tag>\n# A\n", true, 1},  // condition 7 cannot interrupt a paragraph
  };
  for (const Case& c : cases) {
    const Doc d = parse_inner(c.text, "doc", c.normalize);
    EXPECT_EQ(d.get("root")->children.size(), c.sections) << c.text;
    EXPECT_TRUE(testing::canonical(d, "doc")) << c.text;
  }
}

// Inside a div a plain heading is hidden until a blank line, as the table above shows. One that
// carries a vx id ends the block at once, so a section already in the file is not lost to HTML
// opened before it.
TEST(Reader, AnnotatedHeadingEndsHtmlBlock) {
  const std::string text = "<div>\n## X <!-- vx:" + id(1) + " -->\nbody\n";
  const Doc d = reread(text);
  ASSERT_EQ(titles(d), std::vector<std::string>{"X"});
  EXPECT_EQ(d.get("root")->body, "<div>\n");
  EXPECT_FALSE(d.rewritten);
}

TEST(Reader, AnnotationFlags) {
  // Flags are case-sensitive and unknown ones are skipped: "Aside" and "role=Inbox" have no
  // effect, and "render=bold" does not undo the earlier "render=flat".
  const Doc d = reread("## T <!-- vx:" + id(1) +
                       "  aside render=flat rel=but epi=disputed st=fix Aside role=Inbox render=bold -->\n");
  const Node& n = first_section(d);
  EXPECT_EQ(n.id, id(1));
  EXPECT_TRUE(n.aside);
  EXPECT_FALSE(n.role);
  EXPECT_EQ(n.render, RenderMode::Flat);
  EXPECT_EQ(n.rel, "but");
  EXPECT_EQ(n.epi, "disputed");
  EXPECT_EQ(n.status, NodeStatus::Fix);
  // Reading alone does not tidy the line, in spite of the extra space and unknown flags.
  EXPECT_FALSE(d.rewritten);

  // When a flag is repeated, the last valid one wins, so st is done and epi is b. "rel=" is
  // present with an empty value, which differs from an absent rel.
  const Doc later = reread("# T <!-- vx:" + id(1) + " st=fix st=done rel= epi=a epi=b render=silent -->\n");
  const Node& m = first_section(later);
  EXPECT_EQ(m.status, NodeStatus::Done);
  EXPECT_EQ(m.rel, "");
  EXPECT_EQ(m.epi, "b");
  EXPECT_EQ(m.render, RenderMode::Silent);
}

// Ids are not folded to upper case, and a lower-case one does not cause a rewrite.
TEST(Reader, IdsAreKeptAsWritten) {
  const std::string lower = "01arz3ndektsv4rrffq69g5fav";
  const Doc d = reread("# T <!-- vx:" + lower + " -->\n");
  EXPECT_EQ(first_section(d).id, lower);
  EXPECT_FALSE(d.rewritten);
}

TEST(Reader, DuplicateIdGetsFreshIdAndKeepsFlags) {
  // The second heading repeats the first one's id, with an extra space, an unknown flag and a CRLF
  // ending, to show what its rebuilt line keeps.
  const std::string text = "# A <!-- vx:" + id(1) + " -->\n# B  <!-- vx:" + id(1) + " aside st=fix junk -->\r\nb\n";
  const Doc d = load(text);
  const auto& kids = d.get("root")->children;
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0], id(1));
  const Node& b = *d.get(kids[1]);
  EXPECT_NE(b.id, id(1));
  EXPECT_TRUE(b.aside);
  EXPECT_EQ(b.status, NodeStatus::Fix);
  // The first heading keeps the id. The rebuilt second line has a new one, the known flags and the
  // old ending, but not "junk".
  EXPECT_EQ(b.heading_line, "# B <!-- vx:" + b.id + " aside st=fix -->\r\n");
  EXPECT_TRUE(d.rewritten);
  // The flags live in the file as well as in the tree.
  EXPECT_TRUE(testing::canonical(d, "doc"));
}

TEST(Reader, BodiesAreVerbatim) {
  // Mixes both line endings, blank lines, indentation and a last line without a newline; serialize
  // must give back these exact bytes.
  const std::string text = "intro\r\n\n## A <!-- vx:" + id(1) + " aside -->\nx\n\n  y\r\n### B <!-- vx:" + id(2) +
                           " -->\nlast";
  const Doc d = reread(text);
  EXPECT_EQ(d.get("root")->body, "intro\r\n\n");
  EXPECT_EQ(d.get(id(1))->body, "x\n\n  y\r\n");
  EXPECT_EQ(d.get(id(2))->body, "last");
  EXPECT_EQ(d.get(id(2))->parent, id(1));
  EXPECT_EQ(serialize(d), text);
}

TEST(Reader, ParentsFollowLevels) {
  // Deep comes before any shallower heading, so it hangs on the root despite its level 3. C goes
  // straight under Top although level 2 is skipped, and D then goes beside C, because a level 3
  // section cannot hold a level 2 one.
  const std::string text = "### Deep <!-- vx:" + id(1) + " -->\n# Top <!-- vx:" + id(2) + " -->\n### C <!-- vx:" +
                           id(3) + " -->\n## D <!-- vx:" + id(4) + " -->\n## E <!-- vx:" + id(5) + " -->\n";
  const Doc d = reread(text);
  EXPECT_EQ(d.get("root")->children, (std::vector<std::string>{id(1), id(2)}));
  EXPECT_EQ(d.get(id(2))->children, (std::vector<std::string>{id(3), id(4), id(5)}));
  EXPECT_TRUE(testing::canonical(d, "doc"));
}

// An underlined title becomes a heading only if it is a single unindented line outside any list,
// quote, code or fence. A blank line after a list, quote or indented code does not make the title
// eligible, but one after a paragraph does. An indented heading directly below text is left alone;
// below another heading it is converted.
TEST(Reader, Normalization) {
  struct Case {
    std::string text;
    std::vector<std::string> titles;
    bool rewritten;
  } cases[] = {
      {"Title\n===\n", {"Title"}, true},
      {"Title  \n---\nbody\n", {"Title"}, true},
      {"para\n\nTitle\n---\n", {"Title"}, true},
      {"- item\n---\n", {}, false},
      {"1. x\n---\n", {}, false},
      {"> quote\n\nTitle\n===\n", {}, false},
      {"- item\n\nTitle\n===\n", {}, false},
      {"    code\n\nTitle\n===\n", {}, false},
      {"para\nTitle\n===\n", {}, false},
      {"```\nTitle\n===\n```\n", {}, false},
      {"Title\n  ===\n", {}, false},
      {"  Title\n===\n", {}, false},
      {"|a|\n---\n", {}, false},
      {"text\n ## Sub\n", {}, false},
      {"# A\n ## Sub\n", {"A", "Sub"}, true},
  };
  for (const Case& c : cases) {
    const Doc d = load(c.text);
    EXPECT_EQ(titles(d), c.titles) << c.text;
    EXPECT_EQ(d.rewritten, c.rewritten) << c.text;
    EXPECT_TRUE(testing::canonical(d, "doc")) << c.text;
    // Without normalization the reader may find fewer sections than these, but not more.
    EXPECT_TRUE(titles(reread(c.text)).size() <= c.titles.size()) << c.text;
  }
  EXPECT_TRUE(titles(reread("Title\n===\n")).empty());
}

// Opening the text the first open wrote rewrites nothing and gives the same
// tree: what the writer sees after one open is what every later open shows.
::testing::AssertionResult settles(std::string_view text) {
  const Doc first = load(text);
  const std::string written = serialize(first);
  const Doc again = load(written);
  // Either flag means the second open would change the file again, even if the trees turned out
  // equal.
  if (again.rewritten || again.roles_repaired)
    return ::testing::AssertionFailure() << "the next open rewrites:\n" << written;
  if (std::string d = testing::tree_diff(first, again); !d.empty())
    return ::testing::AssertionFailure() << "the next open differs: " << d << "\ntext:\n" << written;
  return ::testing::AssertionSuccess();
}

// The line-classification cases the page's classifier test reads too.
struct Row {
  std::string why;
  // Joined from lines, so it always holds the same content as the list used by the classifier
  // test.
  std::string text;  // the lines, each ended by "\n"
  std::vector<std::string> lines;
  std::vector<bool> masked;  // in a body, where no front matter opens
  std::vector<std::string> sections;
  bool swallows;  // a following annotated heading would be masked
  // Unset when the row makes no statement about front matter; the test then skips that check.
  std::optional<bool> front_matter;
};

std::vector<Row> line_table() {
  std::ifstream in(std::string(PLUMEO_TEST_DATA) + "/lines.json");
  const nlohmann::json table = nlohmann::json::parse(in);
  std::vector<Row> rows;
  for (const auto& r : table) {
    // at throws when one of these keys is missing, so an incomplete row stops the test. swallows
    // may be left out and then counts as false.
    Row row{r.at("why"), "", r.at("lines"), r.at("masked"), r.at("sections"), r.value("swallows", false), {}};
    for (const std::string& l : row.lines) row.text += l + "\n";
    // Guarded by contains, because operator[] on a const object cannot add a missing key.
    if (r.contains("frontMatter")) row.front_matter = r["frontMatter"].get<bool>();
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(LineTable, ClassifierMasksTheRowsLines) {
  const std::vector<Row> rows = line_table();
  // Without this bound a table that came back empty would pass, as the loop would have nothing to
  // check.
  ASSERT_GT(rows.size(), 40u);
  for (const Row& row : rows) {
    FenceTracker tracker(false);
    std::vector<bool> masked;
    // The tracker carries open blocks from line to line, so each line is fed once and in order.
    for (const std::string& l : row.lines) masked.push_back(tracker.feed(l));
    EXPECT_EQ(masked, row.masked) << row.why;
    // Fed after the row's last line: true means a block left open there would hide even an
    // annotated heading.
    EXPECT_EQ(tracker.feed("# Next <!-- vx:" + id(1) + " -->"), row.swallows) << row.why;
  }
}

TEST(LineTable, OpeningReadsTheRowsSectionsAndSettles) {
  for (const Row& row : line_table()) {
    const Doc d = load(row.text);
    EXPECT_EQ(titles(d), row.sections) << row.why;
    if (row.front_matter) {
      EXPECT_EQ(has_front_matter(row.text), *row.front_matter) << row.why;
    }
    EXPECT_TRUE(testing::canonical(d, "doc")) << row.why;
    EXPECT_TRUE(settles(row.text)) << row.why;
  }
}

// Every text of up to three lines from a pool of block starts and ends
// (CommonMark's edge cases in miniature), and longer random ones, settle in
// one open.
TEST(Reader, OpeningSettlesInOnePass) {
  // 27 lines. With the empty text, one, two and three lines give 1 + 27 + 729 + 19683 = 20440
  // texts, and the random ones below bring that to 23440.
  const std::vector<std::string> pool = {
      "",       "Title",  "===",     "---",     "***",   "___",        " # a",   "  ## b", "   ### c",
      "# d",    "[x]: /u", "[^n]: n", "- item", "*",     "1. one",     "> q",    "```",    "~~~",
      "<div>",  "<!--",   "-->",     "    code", "key: v", "...",     "<a>",    "[x]:",   "## e ##"};
  std::vector<std::string> texts{""};
  for (int len = 1; len <= 3; ++len) {
    // Collected apart because adding to texts while looping over it could invalidate the loop. The
    // count of newlines picks the texts of the previous length, so shorter ones are not extended
    // twice.
    std::vector<std::string> longer;
    for (const std::string& t : texts)
      if (std::count(t.begin(), t.end(), '\n') == len - 1)
        for (const std::string& l : pool) longer.push_back(t + l + "\n");
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  // The fixed seed makes the same build test the same texts on every run, so a failure can be
  // repeated.
  std::mt19937 rng(37);
  for (int n = 0; n < 3000; ++n) {
    std::string t;
    // Four to nine lines, about a quarter of them ended by CRLF, so endings are mixed within one
    // text.
    for (size_t len = 4 + rng() % 6; len > 0; --len) t += pool[rng() % pool.size()] + (rng() % 4 ? "\n" : "\r\n");
    texts.push_back(std::move(t));
  }
  size_t failures = 0;
  for (const std::string& t : texts) {
    const ::testing::AssertionResult r = settles(t);
    // Prints the first five failures in full and just counts the others, to keep the output
    // readable.
    if (!r && ++failures <= 5) ADD_FAILURE() << r.message();
  }
  EXPECT_EQ(failures, 0u) << "of " << texts.size();
}

TEST(Reader, SetextKeepsItsLineEnding) {
  // The two lines end differently on purpose: the heading takes the CRLF of the title line, and
  // the underline vanishes with its own ending.
  const Doc d = load("Title\r\n===\n");
  EXPECT_EQ(first_section(d).heading_line, "# Title <!-- vx:" + first_section(d).id + " -->\r\n");
}

TEST(Reader, FrontMatter) {
  // Front matter must open on the first line, contain a key and be closed by "---" or "...". Blank
  // lines before the key are fine, but an annotated heading before the closing line rules it out.
  struct Case {
    std::string text;
    bool front_matter;
  } cases[] = {
      {"---\ntitle: x\n---\n# A\n", true},
      {"---\ntitle: x\n...\n", true},
      {"---\n\ntitle: x\n- a\n  b\n---\n", true},
      {"---\n\nplain words\n---\n", false},
      {"---\n\n\n---\n", false},
      {"---\ntitle: x\n", false},
      {"---\ntitle: x\n# A <!-- vx:" + id(1) + " -->\n---\n", false},
      {"text\n---\ntitle: x\n---\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_front_matter(c.text), c.front_matter) << c.text;

  const Doc d = load("---\ntitle: x\n---\n# A\n");
  EXPECT_EQ(titles(d), std::vector<std::string>{"A"});
  // The front matter stays in the root's body as plain text, and a heading inside it does not
  // become a section.
  EXPECT_EQ(d.get("root")->body, "---\ntitle: x\n---\n");
  const Doc fm_heading = load("---\ntitle: x\n# Inside\n---\n");
  EXPECT_TRUE(titles(fm_heading).empty());
}

TEST(Reader, BomAndCrlf) {
  const std::string text = "\xEF\xBB\xBFintro\r\n# A <!-- vx:" + id(1) + " -->\r\nbody\r\n";
  const Doc d = load(text);
  // The mark is remembered in had_bom and kept out of the body; serialize puts it back, so the
  // bytes match at the end.
  EXPECT_TRUE(d.had_bom);
  EXPECT_FALSE(d.rewritten);
  EXPECT_EQ(d.get("root")->body, "intro\r\n");
  EXPECT_EQ(d.get(id(1))->heading_line, "# A <!-- vx:" + id(1) + " -->\r\n");
  EXPECT_EQ(d.get(id(1))->body, "body\r\n");
  EXPECT_EQ(serialize(d), text);
}

TEST(Reader, RoleRepair) {
  const auto h = [](int level, int n, std::string_view flags) {
    return std::string(static_cast<size_t>(level), '#') + " N" + std::to_string(n) + " <!-- vx:" + id(n) +
           std::string(flags) + " -->\n";
  };
  struct Case {
    const char* name;
    std::string text;
    std::string inbox;   // id keeping the inbox role
    bool repaired;
  } cases[] = {
      {"lone aside inbox", h(1, 1, " aside role=inbox"), id(1), false},
      {"lone inbox becomes aside", h(1, 1, " role=inbox"), id(1), true},
      {"under the top section wins", h(1, 1, "") + h(2, 2, " aside") + h(3, 3, " aside role=inbox") + h(2, 4, " role=inbox"),
       id(4), true},
      {"aside wins among equals", h(1, 1, " role=inbox") + h(1, 2, " aside role=inbox"), id(2), true},
      {"first wins", h(1, 1, " aside role=inbox") + h(1, 2, " aside role=inbox"), id(1), true},
  };
  for (const Case& c : cases) {
    const Doc d = reread(c.text);
    EXPECT_EQ(d.roles_repaired, c.repaired) << c.name;
    // Gathers every carrier rather than the first, so a second one left with the role would fail
    // the comparison.
    std::vector<std::string> carriers;
    d.walk("root", [&](const Node& n) {
      if (n.role == NodeRole::Inbox) carriers.push_back(n.id);
    });
    EXPECT_EQ(carriers, std::vector<std::string>{c.inbox}) << c.name;
    EXPECT_TRUE(d.get(c.inbox)->aside) << c.name;
    EXPECT_TRUE(testing::canonical(d, "doc")) << c.name;
  }
  // The loser's heading line no longer carries the role.
  const Doc d = reread(h(1, 1, " aside role=grave") + h(1, 2, " aside role=grave st=fix"));
  // The loser gives up just the role: it stays aside and keeps st=fix.
  EXPECT_EQ(d.get(id(2))->heading_line, "# N2 <!-- vx:" + id(2) + " aside st=fix -->\n");
  EXPECT_FALSE(d.get(id(2))->role);
}

// Generated documents survive reading and writing byte for byte.
TEST(Reader, GeneratedDocumentsRoundTrip) {
  for (bool crlf : {false, true}) {
    // The fixed seed gives the same document on each run. Its 300 sections and the root make the
    // 301 nodes expected below.
    const std::string text = generate_document({.sections = 300, .bytes = 200000, .seed = 3, .crlf = crlf});
    const Doc d = load(text);
    EXPECT_FALSE(d.rewritten);
    EXPECT_EQ(d.size(), 301u);
    EXPECT_EQ(serialize(d), text);
    EXPECT_TRUE(testing::canonical(d, "doc"));
  }
}

}  // namespace
}  // namespace plumeo
