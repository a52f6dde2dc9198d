/*
 * Compiles small documents and compares both results: the text, and the source map that says which
 * node each stretch of it came from. Most rules are rows in one table, built with h() and link()
 * and checked by a single loop that cuts the text at the map's offsets. The offsets count UTF-16
 * units while the strings are UTF-8, so slice() converts between them. Larger generated documents
 * are held to general rules instead of expected text.
 */
#include "compile.h"

#include <gtest/gtest.h>

#include "docgen.h"
#include "parse.h"
#include "testing.h"

namespace plumeo {
namespace {

using testing::id;

// Flags go in as written and need their own leading blank: h(2, 1, "A", " aside") gives "## A <!--
// vx:ID aside -->" and a line end, with ID standing for id(1).
std::string h(int level, int n, std::string_view title, std::string_view flags = "") {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) +
         std::string(flags) + " -->\n";
}
// The text is not escaped, so a row that wants a bracket in it writes the backslash itself. The
// suffix follows the id inside the address, and an embed is this link with "!" before it.
std::string link(std::string_view text, int n, std::string_view suffix = "") {
  return "[" + std::string(text) + "](vx://" + id(n) + std::string(suffix) + ")";
}

// The bytes of text between two UTF-16 offsets.
std::string slice(std::string_view text, uint32_t start, uint32_t end) {
  // Walks the characters while counting units, and notes the byte where each offset is reached. In
  // "😀a", offsets 2 and 3 fall on bytes 4 and 5, which gives "a". The loop goes one step past the
  // last byte so that an offset at the very end is met too.
  size_t units = 0, from = text.size(), to = text.size();
  for (size_t i = 0; i <= text.size(); ++i) {
    // Continuation bytes start no character, so they neither add units nor serve as a cut.
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (units == start && from == text.size()) from = i;
    if (units == end) to = i;
    // A lead byte from 0xF0 up starts a four-byte character, which is a surrogate pair in UTF-16;
    // the shorter forms are one unit.
    if (i < text.size()) units += static_cast<unsigned char>(text[i]) >= 0xF0 ? 2 : 1;
  }
  return std::string(text.substr(from, to - from));
}

// One expected range of the map, given by the text it covers, so that rows need no counted
// offsets.
struct Stretch {
  int node;  // 0 for the root
  std::string text;
};

// The stretches stand in output order. Joined, they give the whole text except the empty line
// before the footnotes, which belongs to no node; an empty output has none.
struct Case {
  const char* name;
  std::string doc;
  std::string text;
  std::vector<Stretch> stretches;
};

// Sections are joined by one empty line, which belongs to the later one: in "headings joined by an
// empty line", B's stretch begins with the line end. By default level 3 still gives a heading and
// level 4 a bold title run into its text. That title stands alone where joining would break what
// follows, as before a list or a footnote mark. `render` overrides the level, and an aside takes
// its subtree with it.
const std::vector<Case>& cases() {
  // Footnotes are numbered by first use in the output: a[^b] b[^a] c[^b] becomes 1, 2, 1. A node's
  // own definition comes first, so two nodes can use [^n] for different notes; a node without one
  // borrows another's, even one further down. A mark with no definition stays as typed, as does a
  // mark inside a definition, and a definition nobody refers to is dropped. Each note is a range
  // of the node that defines it, not of the one that refers to it.
  static const std::vector<Case> all = {
      {"aside subtree left out",
       "intro\n" + h(1, 1, "A", " aside") + "a\n" + h(2, 2, "Sub") + "s\n",
       "intro\n",
       {{0, "intro\n"}}},
      {"nothing but an aside", h(1, 1, "A", " aside") + "a\n", "", {}},
      {"headings joined by an empty line",
       h(1, 1, "A") + "a\n" + h(2, 2, "B") + "\n\nb  \n",
       "# A\n\na\n\n## B\n\nb\n",
       {{1, "# A\n\na\n"}, {2, "\n## B\n\nb\n"}}},
      {"heading with a blank body", h(2, 1, "A") + "\n \n", "## A\n", {{1, "## A\n"}}},
      {"level 3 heads, level 4 runs flat",
       h(3, 1, "C") + "c\n" + h(4, 2, "D") + "d\n",
       "### C\n\nc\n\n**D** d\n",
       {{1, "### C\n\nc\n"}, {2, "\n**D** d\n"}}},
      {"flat title before a list", h(4, 1, "T") + "- item\n", "**T**\n\n- item\n", {{1, "**T**\n\n- item\n"}}},
      {"flat with an empty body", h(1, 1, "T", " render=flat"), "**T**\n", {{1, "**T**\n"}}},
      {"heading mode at level 5", h(5, 1, "T", " render=heading") + "x\n", "##### T\n\nx\n", {{1, "##### T\n\nx\n"}}},
      {"silent sections",
       h(1, 1, "A", " render=silent") + "\n" + h(1, 2, "B") + "b\n" + h(1, 3, "C", " render=silent") + "c\n",
       "# B\n\nb\n\nc\n",
       {{2, "# B\n\nb\n"}, {3, "\nc\n"}}},
      {"root body trimmed", "\n  intro \n\n" + h(1, 1, "A"), "intro\n\n# A\n", {{0, "intro\n"}, {1, "\n# A\n"}}},
      {"reference becomes its text",
       h(1, 1, "A") + "See " + link("Part A", 2) + ".\n" + h(1, 2, "Part A"),
       "# A\n\nSee Part A.\n\n# Part A\n",
       {{1, "# A\n\nSee Part A.\n"}, {2, "\n# Part A\n"}}},
      {"embed becomes a cross-reference",
       "!" + link("Part A", 2) + "\n",
       "（见「Part A」）\n",
       {{0, "（见「Part A」）\n"}}},
      {"escapes resolved, dangling and related links too",
       link("a\\]b\\\\", 9) + " and " + link("x", 9, "?rel=sup") + "\n",
       "a]b\\ and x\n",
       {{0, "a]b\\ and x\n"}}},
      {"links in inline code and fences stay",
       "`" + link("A", 2) + "` " + link("B", 2) + "\n```\n" + link("C", 2) + "\n```\n",
       "`" + link("A", 2) + "` B\n```\n" + link("C", 2) + "\n```\n",
       {{0, "`" + link("A", 2) + "` B\n```\n" + link("C", 2) + "\n```\n"}}},
      {"a link inside link text", "[a " + link("b", 2) + " c](vx://" + id(3) + ")\n", "a b c\n", {{0, "a b c\n"}}},
      {"each node its own footnote",
       h(1, 1, "A") + "x[^n]\n\n[^n]: one\n" + h(1, 2, "B") + "y[^n]\n\n[^n]: two\n",
       "# A\n\nx[^1]\n\n# B\n\ny[^2]\n\n[^1]: one\n[^2]: two\n",
       {{1, "# A\n\nx[^1]\n"}, {2, "\n# B\n\ny[^2]\n"}, {1, "[^1]: one\n"}, {2, "[^2]: two\n"}}},
      {"borrowed from the owner, undefined stays",
       h(1, 1, "A") + "x[^n]\n[^n]: one\n" + h(1, 2, "B") + "y[^n] z[^m]\n",
       "# A\n\nx[^1]\n\n# B\n\ny[^1] z[^m]\n\n[^1]: one\n",
       {{1, "# A\n\nx[^1]\n"}, {2, "\n# B\n\ny[^1] z[^m]\n"}, {1, "[^1]: one\n"}}},
      {"owner defined later",
       h(1, 1, "A") + "x[^n]\n" + h(1, 2, "B") + "[^n]: later\n",
       "# A\n\nx[^1]\n\n# B\n\n[^1]: later\n",
       {{1, "# A\n\nx[^1]\n"}, {2, "\n# B\n"}, {2, "[^1]: later\n"}}},
      {"definitions in asides do not count",
       "x[^a]\n" + h(1, 1, "N", " aside") + "[^a]: hidden\n",
       "x[^a]\n",
       {{0, "x[^a]\n"}}},
      {"unreferenced definition dropped", "x\n[^u]: unused\n", "x\n", {{0, "x\n"}}},
      {"numbers in output order",
       "a[^b] b[^a] c[^b]\n\n[^a]: A\n\n[^b]: B\n",
       "a[^1] b[^2] c[^1]\n\n[^1]: B\n[^2]: A\n",
       {{0, "a[^1] b[^2] c[^1]\n"}, {0, "[^1]: B\n"}, {0, "[^2]: A\n"}}},
      {"consecutive definitions",
       "x[^a] y[^b]\n[^a]: one\n[^b]: two\n",
       "x[^1] y[^2]\n\n[^1]: one\n[^2]: two\n",
       {{0, "x[^1] y[^2]\n"}, {0, "[^1]: one\n"}, {0, "[^2]: two\n"}}},
      {"continuation lines",
       "x[^a]\n[^a]: one\n    two\n\tthree\nafter\n",
       "x[^1]\nafter\n\n[^1]: one\n    two\n\tthree\n",
       {{0, "x[^1]\nafter\n"}, {0, "[^1]: one\n    two\n\tthree\n"}}},
      {"an empty line ends a definition",
       "x[^a]\n[^a]: one\n\n    code\n",
       "x[^1]\n\n    code\n\n[^1]: one\n",
       {{0, "x[^1]\n\n    code\n"}, {0, "[^1]: one\n"}}},
      {"first definition per node counts",
       "x[^a]\n[^a]: one\n[^a]: two\n",
       "x[^1]\n\n[^1]: one\n",
       {{0, "x[^1]\n"}, {0, "[^1]: one\n"}}},
      {"definition in a fence is text",
       "x[^a]\n```\n[^a]: no\n```\n",
       "x[^a]\n```\n[^a]: no\n```\n",
       {{0, "x[^a]\n```\n[^a]: no\n```\n"}}},
      {"reference in inline code stays",
       "`[^a]` [^a]\n[^a]: d\n",
       "`[^a]` [^1]\n\n[^1]: d\n",
       {{0, "`[^a]` [^1]\n"}, {0, "[^1]: d\n"}}},
      {"label with a blank is no footnote",
       "[^a b] x\n[^a b]: no\n",
       "[^a b] x\n[^a b]: no\n",
       {{0, "[^a b] x\n[^a b]: no\n"}}},
      {"links in definitions become text",
       "x[^a] y[^b]\n[^a]: see " + link("B", 2) + " and !" + link("C", 3) + "\n    also " + link("D", 4) +
           "\n[^b]: cf. [^a]\n",
       "x[^1] y[^2]\n\n[^1]: see B and （见「C」）\n    also D\n[^2]: cf. [^a]\n",
       {{0, "x[^1] y[^2]\n"}, {0, "[^1]: see B and （见「C」）\n    also D\n"}, {0, "[^2]: cf. [^a]\n"}}},
      {"flat title on its own before a footnote",
       h(5, 1, "T") + "[^a] x\n[^a]: d\n",
       "**T**\n\n[^1] x\n\n[^1]: d\n",
       {{1, "**T**\n\n[^1] x\n"}, {1, "[^1]: d\n"}}},
      {"CRLF bodies",
       h(1, 1, "A") + "x[^a]\r\ny\r\n[^a]: d\r\n",
       "# A\n\nx[^1]\r\ny\n\n[^1]: d\n",
       {{1, "# A\n\nx[^1]\r\ny\n"}, {1, "[^1]: d\n"}}},
      {"front matter left out of text and map",
       "---\ntitle: Essay\nlang: zh\n---\n\nintro\n" + h(1, 1, "A") + "a\n",
       "intro\n\n# A\n\na\n",
       {{0, "intro\n"}, {1, "\n# A\n\na\n"}}},
      {"front matter closed by dots, nothing after it",
       "---\ntitle: x\n...\n" + h(1, 1, "A") + "a\n",
       "# A\n\na\n",
       {{1, "# A\n\na\n"}}},
      {"a rule in a section is no front matter",
       h(1, 1, "A") + "---\ntitle: x\n---\n",
       "# A\n\n---\ntitle: x\n---\n",
       {{1, "# A\n\n---\ntitle: x\n---\n"}}},
      {"prose between two rules at the top is no front matter",
       "---\nSome words\n\nMore words\n---\n" + h(1, 1, "A") + "a\n",
       "---\nSome words\n\nMore words\n---\n\n# A\n\na\n",
       {{0, "---\nSome words\n\nMore words\n---\n"}, {1, "\n# A\n\na\n"}}},
      {"footnotes and links in front matter are not read",
       "---\nnote: \"[^a]: meta\"\nsee: " + link("B", 1) + "\n---\nx[^a]\n" + h(1, 1, "B"),
       "x[^a]\n\n# B\n",
       {{0, "x[^a]\n"}, {1, "\n# B\n"}}},
      {"full-width indent of the first paragraph kept",
       h(1, 1, "A") + "\n\u3000\u3000第一段。\n\n\u3000\u3000第二段。\u3000\n",
       "# A\n\n\u3000\u3000第一段。\n\n\u3000\u3000第二段。\n",
       {{1, "# A\n\n\u3000\u3000第一段。\n\n\u3000\u3000第二段。\n"}}},
      {"blanks before a full-width indent go, the indent stays",
       "  \n \t\u3000开头\n",
       "\u3000开头\n",
       {{0, "\u3000开头\n"}}},
      {"a line of full-width spaces only is blank",
       h(4, 1, "T") + "\u3000\u3000\n\u3000正文\n",
       "**T** \u3000正文\n",
       {{1, "**T** \u3000正文\n"}}},
      {"inbox and graveyard left out",
       h(1, 1, "A") + "a\n" + h(2, 2, "收集箱", " aside role=inbox") + "i\n" + h(3, 3, "Under") + "u\n" +
           h(2, 4, "坟场", " aside role=grave") + "g\n",
       "# A\n\na\n",
       {{1, "# A\n\na\n"}}},
  };
  return all;
}

TEST(Compile, CasesGiveTextAndRanges) {
  for (const Case& c : cases()) {
    const Doc doc = parse_inner(c.doc, "t", false);
    const Compiled out = compile(doc);
    EXPECT_EQ(out.text, c.text) << c.name;
    EXPECT_TRUE(check_source_map(out)) << c.name << ": " << check_source_map(out).error();
    // Fatal, because the loop below uses the map's index on the row's stretches and would read
    // past their end if the map had more.
    ASSERT_EQ(out.ranges.size(), c.stretches.size()) << c.name;
    for (size_t i = 0; i < out.ranges.size(); ++i) {
      const MapRange& r = out.ranges[i];
      EXPECT_EQ(r.node, c.stretches[i].node ? id(c.stretches[i].node) : "root") << c.name << ", range " << i;
      // Compared as text, so a wrong offset shows up as the words it cut wrongly.
      EXPECT_EQ(slice(out.text, r.start, r.end), c.stretches[i].text) << c.name << ", range " << i;
    }
  }
}

// A heading and its prose between two rules at the top of a file, as the
// writer typed them, reach the compiled text after opening.
TEST(Compile, SectionsBetweenTopRulesAreCompiled) {
  const Doc doc = parse_inner("---\n# Intro\n\nText\n\n---\n\n# Next\n", "t", true);
  // The output has one line end more than the input: the first rule is the root's text, and an
  // empty line now parts it from "# Intro". The second rule belongs to Intro's body.
  EXPECT_EQ(compile(doc).text, "---\n\n# Intro\n\nText\n\n---\n\n# Next\n");
}

TEST(Compile, EmojiShiftRangesByTwoUnits) {
  const Compiled c = compile(parse_inner("😀😀\n" + h(1, 1, "A") + "é[^a]\n[^a]: d\n", "t", false));
  EXPECT_EQ(c.text, "😀😀\n\n# A\n\né[^1]\n\n[^1]: d\n");
  // Two emoji and a line end are 4 + 1 = 5 units, though 9 bytes. The section adds 12, its leading
  // empty line included, which gives 17. Unit 17 is the empty line before the notes, and the
  // note's 8 units end at 26.
  const std::vector<MapRange> want = {{0, 5, "root"}, {5, 17, id(1)}, {18, 26, id(1)}};
  EXPECT_EQ(c.ranges, want);
}

TEST(Compile, GeneratedDocumentsKeepTheirSourceMap) {
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    // About 128 KiB in 300 sections for each seed, far more combinations than the table holds. The
    // seed is in each failure message, so a failing document can be made again.
    const Doc doc = parse_inner(generate_document({.sections = 300, .bytes = 1 << 17, .seed = seed}), "t", true);
    const Compiled c = compile(doc);
    EXPECT_TRUE(check_source_map(c)) << "seed " << seed << ": " << check_source_map(c).error();
    // Looks for the joint between a link's text and its address. Links in code would stay, as the
    // fence row shows, so this holds only while the generator puts none there.
    EXPECT_EQ(c.text.find("](vx://"), std::string::npos) << "seed " << seed;
  }
}

TEST(Compile, JsonKeysInOrder) {
  const Compiled c{"x\n", {{0, 2, "root"}}};
  // Compared as dumped text, which fixes the order of the keys as well as their values.
  EXPECT_EQ(compiled_json(c).dump(), R"({"text":"x\n","ranges":[{"start":0,"end":2,"node":"root"}]})");
}

TEST(Compile, CountsCharactersAndUtf16Units) {
  // Three characters and an emoji: 4 characters, 5 UTF-16 units, and 13 bytes, so a count of the
  // wrong kind cannot pass by chance.
  EXPECT_EQ(char_count("三个字😀"), 4u);
  EXPECT_EQ(utf16_length("三个字😀"), 5u);
  EXPECT_EQ(utf16_length(""), 0u);
}

TEST(Compile, SourceMapCheckNamesTheFault) {
  // Ranges are numbered from 0 in the messages. This one also leaves unit 1 uncovered, but its
  // emptiness is what gets told.
  EXPECT_EQ(check_source_map({"ab", {{0, 1, "root"}, {2, 2, "x"}}}).error(), "range 1 [2, 2) is empty");
  // The gap before range 1 is accepted, like the empty line before the footnotes; the second gap,
  // from 3 to 4, is the fault.
  EXPECT_EQ(check_source_map({"abc", {{0, 1, "root"}, {2, 3, "x"}, {4, 5, "y"}}}).error(),
            "range 2 [4, 5) does not start at 3");
  // A map without ranges is wrong only because there is text; the row with nothing but an aside
  // passes with both empty.
  EXPECT_EQ(check_source_map({"ab", {}}).error(), "text without ranges");
}

}  // namespace
}  // namespace plumeo
