/*
 * Tests the word count and the search through a document. The count is checked against rows from a
 * JSON file. The search tests parse small documents, run queries and compare each match's section,
 * field and range, and the snippet shown for it. Ranges count UTF-16 units in the text as the
 * editor holds it, where a CRLF is one line break.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "parse.h"
#include "search/count.h"
#include "search/search.h"
#include "testing.h"

namespace plumeo {
namespace {

using testing::id;

// The same table the page's counting test reads.
TEST(Count, FollowsTheSharedTable) {
  std::ifstream in(std::string(PLUMEO_TEST_DATA) + "/counts.json");
  const nlohmann::json table = nlohmann::json::parse(in);
  // Without this an empty table would pass, as the loop would have nothing to check.
  ASSERT_GT(table.size(), 20u);
  for (const auto& row : table)
    EXPECT_EQ(count_words(row["text"].get<std::string>()), row["count"].get<size_t>()) << row["why"];
}

// root body "前言 opening"; a section "Alpha" with the prose cases, a section
// "Target title", an aside section, and the graveyard with one retired section.
Doc sample() {
  // The lines ending in CRLF make the ranges below sensitive to how breaks are counted. In Alpha's
  // body WORD ends at 37, the full stop takes 37 and the break 38, so "line one" starts at 39;
  // counting CRLF as two would shift all that follows.
  const std::string text =
      "前言 opening\n"
      "# Alpha <!-- vx:" + id(1) + " -->\n"
      "😀 target here. Word words sword WORD.\r\n"
      "line one end.\r\nStart next café\r\n"
      "a.b*c (x) [y] 1+1\r\n"
      "# Target title <!-- vx:" + id(2) + " -->\n"
      "# Aside <!-- vx:" + id(3) + " aside -->\n"
      "target aside\n"
      "# 坟场 <!-- vx:" + id(4) + " aside role=grave -->\n"
      "## Retired <!-- vx:" + id(5) + " -->\n"
      "target retired\n";
  return parse_inner(text, "t", false);
}

// A converter of the test's own, so the expected text does not come from the code being tested.
// The input must be valid UTF-8: the length of a sequence is read from its first byte and the
// bytes after it are not checked.
std::u16string utf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the first byte: for a length of 3 the mask is
    // 0x0F, for 4 it is 0x07.
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    // Characters above U+FFFF become a surrogate pair. For 😀, U+1F600, the rest is 0xF600, which
    // gives D83D and DE00.
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The field as the editor holds it: line breaks as "\n".
std::u16string editor_field(const Doc& doc, const SearchMatch& m) {
  const Node* n = doc.get(m.node);
  std::string s = m.title ? n->title : n->body.str();
  std::string out;
  // In a CRLF the \r is dropped and the \n copied on its own turn; a \r alone turns into \n.
  // Either way one break is left.
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != '\r') out.push_back(s[i]);
    else if (i + 1 >= s.size() || s[i + 1] != '\n') out.push_back('\n');
  return utf16(out);
}

// `node` is the number given to id() in the sample. The range includes `from` and excludes `to`.
struct Hit {
  int node;  // 0: root
  bool title;
  size_t from, to;
};

struct Case {
  const char* why;
  // The flags after the text are, in order: keep case, whole words, search the graveyard.
  SearchQuery query;
  std::vector<Hit> hits;
};

TEST(Search, FindsPlainTextInDocumentOrder) {
  const Doc doc = sample();
  const Case cases[] = {
      {"an emoji before the match counts two units", {"target here"}, {{1, false, 3, 14}}},
      {"a match across a CRLF", {"end.\nstart"}, {{1, false, 48, 58}}},
      {"a query in a title; the graveyard and its children left out", {"target"},
       {{1, false, 3, 9}, {2, true, 0, 6}, {3, false, 0, 6}}},
      {"the graveyard searched when asked", {"target", false, false, true},
       {{1, false, 3, 9}, {2, true, 0, 6}, {3, false, 0, 6}, {5, false, 0, 6}}},
      {"Latin case ignored by default", {"word"}, {{1, false, 16, 20}, {1, false, 21, 25}, {1, false, 28, 32}, {1, false, 33, 37}}},
      {"case kept when asked", {"WORD", true}, {{1, false, 33, 37}}},
      {"whole words only", {"word", false, true}, {{1, false, 16, 20}, {1, false, 33, 37}}},
      {"accented capitals fold too", {"CAFÉ"}, {{1, false, 64, 68}}},
      {"a regex-looking query is text", {"a.b*c (x) [y] 1+1"}, {{1, false, 69, 86}}},
      {"a pattern matches nothing literal", {".*"}, {}},
      {"Chinese as a substring", {"前"}, {{0, false, 0, 1}}},
      {"an empty query finds nothing", {""}, {}},
  };
  for (const Case& c : cases) {
    const SearchResult r = search_doc(doc, c.query);
    // These stop the test on a wrong count, before the loop indexes both lists together.
    ASSERT_EQ(r.total, c.hits.size()) << c.why;
    ASSERT_EQ(r.matches.size(), c.hits.size()) << c.why;
    for (size_t i = 0; i < c.hits.size(); ++i) {
      const SearchMatch& m = r.matches[i];
      const Hit& h = c.hits[i];
      EXPECT_EQ(m.node, h.node == 0 ? std::string(kRootId) : id(h.node)) << c.why << " #" << i;
      EXPECT_EQ(m.title, h.title) << c.why << " #" << i;
      EXPECT_EQ(m.from, h.from) << c.why << " #" << i;
      EXPECT_EQ(m.to, h.to) << c.why << " #" << i;
      // The marked part of the snippet is the matched text, line breaks as blanks.
      std::u16string matched = editor_field(doc, m).substr(m.from, m.to - m.from);
      // A snippet is a single line, so breaks inside the match have to become blanks before the
      // two are compared.
      for (char16_t& ch : matched)
        if (ch == u'\n') ch = u' ';
      // The marks are UTF-16 offsets into the snippet, so it is converted before it is cut.
      EXPECT_EQ(utf16(m.snippet).substr(m.mark_from, m.mark_to - m.mark_from), matched) << c.why << " #" << i;
    }
  }
}

TEST(Search, StopsListingAtTheCapButCountsEveryMatch) {
  std::string body;
  for (int i = 0; i < 1500; ++i) body += "ab ";
  const Doc doc = parse_inner("# S <!-- vx:" + id(1) + " -->\n" + body + "\n", "t", false);
  const SearchResult r = search_doc(doc, {"AB"});
  EXPECT_EQ(r.total, 1500u);
  ASSERT_EQ(r.matches.size(), kMaxSearchMatches);
  // Match number i, counted from 0, starts at 3 * i, because "ab " is three long. The last one
  // listed is number 999, so the list holds the first 1000 matches and not some later ones.
  EXPECT_EQ(r.matches.back().from, 999u * 3);
}

TEST(Search, SnippetIsShortenedAroundTheMatch) {
  // With 100 letters on both sides the text has to be cut at both ends, which the two ellipses
  // show.
  const std::string far(100, 'x');
  const Doc doc = parse_inner("# S <!-- vx:" + id(1) + " -->\n" + far + " 要找的词 " + far + "\nnext line\n", "t", false);
  const SearchResult r = search_doc(doc, {"要找的词"});
  ASSERT_EQ(r.matches.size(), 1u);
  const std::u16string s = utf16(r.matches[0].snippet);
  EXPECT_LT(s.size(), 80u);
  EXPECT_EQ(s.front(), u'…');
  EXPECT_EQ(s.back(), u'…');
  // The mark has to allow for the text cut away and the ellipsis put in front; 4 is the length of
  // the query.
  EXPECT_EQ(s.substr(r.matches[0].mark_from, 4), u"要找的词");
}

}  // namespace
}  // namespace plumeo
