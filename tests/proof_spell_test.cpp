/*
 * Tests English spelling from the bottom up: cutting text into words, the filters that spare some
 * of them, the checker on top of Hunspell, and finally proof_check, which joins spelling flags
 * with those of the confusion table. Most spelling tests share one checker that uses the installed
 * dictionary; one test builds its own with an empty folder. Word positions count UTF-16 units, and
 * a flag adds the offset of its segment to them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "proof/check.h"
#include "proof/spell.h"
#include "proof/words.h"
#include "proof/zh.h"
#include "testing.h"

namespace plumeo::proof {
namespace {

// The machine's dictionary (hunspell-en-us is installed by scripts/bootstrap).
SpellChecker& english() {
  // Built on the first call and then kept, so the tests share one dictionary and one cache of
  // guesses. Initialising a local static is thread-safe, which matters when several threads call
  // this.
  static SpellChecker checker;
  return checker;
}

// `from` is where the segment starts in the document and is added to the offsets of the flags. The
// checker appends to the vector it is given, so a new one is used per call.
std::vector<Flag> spell(std::string_view text, uint32_t from = 0, const IgnoreSet& ignore = {}) {
  std::vector<Flag> out;
  english().check(Segment{from, std::string(text)}, ignore, out);
  return out;
}

std::vector<std::string> words_flagged(std::string_view text, const IgnoreSet& ignore = {}) {
  std::vector<std::string> out;
  for (const Flag& f : spell(text, 0, ignore)) out.push_back(f.text);
  return out;
}

// An apostrophe, straight or curly, belongs to a word only between letters: don't stays whole,
// while 'quoted' and students' lose theirs. Digits count as part of a word here and are left to
// the filters. Chinese, kana, Hangul, hyphens and underscores end a word.
TEST(WordScanner, FindsLatinWordsAndNothingElse) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"teh cat", {"teh", "cat"}},
      {"don't stop", {"don't", "stop"}},
      {"don’t 'quoted' students'", {"don’t", "quoted", "students"}},
      {"x2y 42", {"x2y", "42"}},
      {"中文abc日本語かなdef한국어", {"abc", "def"}},
      {"naïve café", {"naïve", "café"}},
      {"a-b c_d", {"a", "b", "c", "d"}},
      {"😀ok😀", {"ok"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const std::u16string text = to_utf16(c.text);
    std::vector<std::string> got;
    // The search resumes at the end of the last word. The offsets are UTF-16, so the word is cut
    // from the UTF-16 text and converted afterwards.
    for (auto w = next_word(text, 0); w; w = next_word(text, w->end))
      got.push_back(to_utf8(std::u16string_view(text).substr(w->start, w->end - w->start)));
    EXPECT_EQ(got, c.words) << "text: " << c.text;
  }
}

TEST(WordScanner, AWordCutByTheStartIsNotAWordAfterIt) {
  const std::u16string text = u"hello world";
  // Offset 2 lies inside hello. The remaining "llo" must not pass for a word, so the first result
  // is world at 6.
  const auto w = next_word(text, 2);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->start, 6u);
}

// A capital in first place does not count, accented or not: Élan has no inner capital but éLAN
// does. An apostrophe passes as Latin, a digit does not.
TEST(WordFilters, CapitalsAfterTheFirstLetterAndNonLetters) {
  struct Case {
    const char16_t* word;
    bool latin_only, inner_capital;
  } cases[] = {
      {u"teh", true, false},   {u"Teh", true, false},      {u"iPhone", true, true},
      {u"NASA", true, true},   {u"McDonald", true, true},  {u"don't", true, false},
      {u"x2y", false, false},  {u"Élan", true, false},     {u"éLAN", true, true},
      {u"中文", false, false}, {u"naïve", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(latin_letters_only(c.word), c.latin_only) << to_utf8(c.word);
    EXPECT_EQ(has_inner_capital(c.word), c.inner_capital) << to_utf8(c.word);
  }
}

// A word that fails a filter is never flagged, even if the dictionary lacks it: x2y and 3rd
// contain digits, iPhone and NASA have inner capitals. dont'x passes both filters and is flagged
// as one word.
TEST(Spelling, FlagsMisspelledWordsAfterTheFilters) {
  // Stops here without a dictionary, since then nothing would be flagged and the cases below would
  // fail for the wrong reason.
  ASSERT_TRUE(english().available()) << "install hunspell-en-us";
  struct Case {
    const char* text;
    std::vector<std::string> flagged;
  } cases[] = {
      {"teh cat", {"teh"}},
      {"Teh cat", {"Teh"}},
      {"iPhone NASA McDonald", {}},
      {"I don't know", {}},
      {"I dont'x know", {"dont'x"}},
      {"x2y 3rd", {}},
      {"中文里夹着 teh 和 recieve。", {"teh", "recieve"}},
      {"The quick brown fox", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(words_flagged(c.text), c.flagged) << "text: " << c.text;
}

TEST(Spelling, AFlagCarriesOffsetsKeyAndAtMostFiveSuggestions) {
  ASSERT_TRUE(english().available());
  // The emoji takes two units and the blank one, so teh starts at 3; with the segment at 100 that
  // gives 103 to 106.
  const std::vector<Flag> flags = spell("😀 teh", 100);
  ASSERT_EQ(flags.size(), 1u);
  const Flag& f = flags[0];
  EXPECT_EQ(f.from, 103u) << "the emoji counts two";
  EXPECT_EQ(f.to, 106u);
  EXPECT_EQ(f.kind, "spell");
  EXPECT_EQ(f.key, "spell:teh");
  EXPECT_EQ(f.note, std::nullopt);
  EXPECT_FALSE(f.suggestions.empty());
  EXPECT_LE(f.suggestions.size(), kMaxSuggestions);
  EXPECT_EQ(english().guesses("teh"), f.suggestions) << "the cache answers as Hunspell did";
}

// The key holds the word as it was written, so ignoring teh leaves Teh flagged and the other way
// round.
TEST(Spelling, IgnoredKeysAreExactAndCaseSensitive) {
  EXPECT_EQ(words_flagged("teh Teh", {"spell:teh"}), std::vector<std::string>{"Teh"});
  EXPECT_EQ(words_flagged("teh Teh", {"spell:Teh"}), std::vector<std::string>{"teh"});
}

TEST(Spelling, WithoutADictionaryFindsNothingAndTheChineseHalfWorks) {
  testing::TempDir empty;
  SpellChecker none({empty.path()});
  EXPECT_FALSE(none.available());
  // An end of 0 means that nothing was found; a real word ends past 0.
  EXPECT_EQ(none.next_misspelled(u"teh", 0).end, 0u);
  EXPECT_TRUE(none.guesses("teh").empty());
  const Table table = build_table();
  const std::vector<Flag> flags = proof_check(table, none, {{0, "teh 做为"}}, {});
  // The missing dictionary silences teh, and the one flag left comes from the table.
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].kind, "zh");
}

TEST(Spelling, ConcurrentChecksAgree) {
  ASSERT_TRUE(english().available());
  // The answer from a single thread is the yardstick for the four that run at once.
  const std::vector<Flag> want = spell("teh recieve wierd");
  // Sized before the threads start, because each holds a reference to its own element and growing
  // the vector would move them.
  std::vector<std::vector<Flag>> got(4);
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back([&g] { g = spell("teh recieve wierd"); });
  for (std::thread& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, want);
}

TEST(ProofCheck, SortsBySegmentPositionThenEnd) {
  ASSERT_TRUE(english().available());
  // The segments below are listed with the greatest offset first, so unsorted output cannot pass
  // by chance.
  const Table table = make_table(parse_list("teh => the\n甲乙 => x\n甲乙丙 => y\n").entries, {});
  // "teh" is flagged twice with one range, by the table and by spelling:
  // equal flags keep their order. 甲乙丙 and 甲乙 in two segments both start
  // at 20: the shorter one comes first.
  const std::vector<Segment> segments = {{100, "teh"}, {20, "甲乙丙"}, {20, "甲乙。"}};
  // The kind is compared too, because the two teh flags share one range and differ in nothing else
  // here.
  std::vector<std::tuple<uint32_t, uint32_t, std::string>> got;
  for (const Flag& f : proof_check(table, english(), segments, {})) got.emplace_back(f.from, f.to, f.kind);
  const std::vector<std::tuple<uint32_t, uint32_t, std::string>> want = {
      {20, 22, "zh"}, {20, 23, "zh"}, {100, 103, "zh"}, {100, 103, "spell"}};
  EXPECT_EQ(got, want);
}

TEST(ProofCheck, TheIgnoreListTakesFlagsAwayFromTheNextCheck) {
  const Table table = build_table();
  const std::vector<Segment> segments = {{0, "他做为代表说 teh"}};
  // The same table, checker and text are used twice; only the ignore set differs. One key belongs
  // to each half, so both halves have to honour it.
  EXPECT_EQ(proof_check(table, english(), segments, {}).size(), 2u);
  EXPECT_TRUE(proof_check(table, english(), segments, {"zh:做为", "spell:teh"}).empty());
}

}  // namespace
}  // namespace plumeo::proof
