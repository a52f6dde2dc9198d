/*
 * Finds Latin words in UTF-16 text, tests them, and converts strings between UTF-8 and UTF-16.
 * next_word yields a range in UTF-16 units, while the two tests take the word's own text. Both
 * conversions replace malformed input with U+FFFD, so it does not survive a round trip.
 */
#include "proof/words.h"

#include "proof/utf.h"

namespace plumeo::proof {
namespace {

bool is_apostrophe(char16_t c) { return c == u'\'' || c == u'\u2019'; }

bool is_latin_letter(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  // U+00D7 and U+00F7 are the multiplication and division signs, set among the letters.
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  return c >= 0x1E00 && c <= 0x1EFF;
}

bool is_combining_mark(char16_t c) { return c >= 0x300 && c <= 0x36F; }

bool starts_word(char16_t c) { return is_latin_letter(c) || (c >= u'0' && c <= u'9'); }
bool continues_word(char16_t c) { return starts_word(c) || is_combining_mark(c); }

bool is_latin_capital(char16_t c) {
  if (c >= u'A' && c <= u'Z') return true;
  if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
  // Latin Extended-A pairs capital and small, the capital first, with two
  // runs where the pairs start one place later.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 1;
  if (c == 0x178) return true;
  // U+0138 is a small letter in an even place, with no capital beside it.
  if (c >= 0x100 && c <= 0x17F) return c != 0x138 && c % 2 == 0;
  return c >= 0x1E00 && c <= 0x1E95 && c % 2 == 0;
}

}  // namespace

std::optional<WordRange> next_word(std::u16string_view text, uint32_t from) {
  uint32_t i = from;
  // A word cut by `from` is not a word that starts after it.
  while (i < text.size() && i > 0 && continues_word(text[i]) && continues_word(text[i - 1])) ++i;
  while (i < text.size() && !starts_word(text[i])) ++i;
  if (i >= text.size()) return std::nullopt;
  uint32_t end = i + 1;
  while (end < text.size()) {
    if (continues_word(text[end])) {
      ++end;
    } else if (is_apostrophe(text[end]) && end + 1 < text.size() && starts_word(text[end + 1])) {
      // An apostrophe joins only when a letter or digit follows: "cat's" gives 0 to 5, while
      // "dogs' tail" stops at 4. The character after it was just tested, so both are taken.
      end += 2;
    } else {
      break;
    }
  }
  return WordRange{i, end};
}

bool latin_letters_only(std::u16string_view word) {
  if (word.empty()) return false;
  // Digits fail here though next_word accepts them, so "2nd" is found as a word but rejected by
  // this test.
  for (const char16_t c : word)
    if (!is_latin_letter(c) && !is_apostrophe(c) && !is_combining_mark(c)) return false;
  return true;
}

bool has_inner_capital(std::u16string_view word) {
  for (size_t i = 1; i < word.size(); ++i)
    if (is_latin_capital(word[i])) return true;
  return false;
}

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const Char ch = char_at(utf8, pos);
    pos += ch.bytes;
    if (ch.cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: the top ten bits give 0xD83D, the low ten 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((ch.cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((ch.cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(ch.cp);
    }
  }
  return out;
}

std::string to_utf8(std::u16string_view utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // Joining a pair also advances i past its low half; a half without its partner becomes U+FFFD,
    // because append_utf8 would encode a surrogate as it stands.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = 0xFFFD;
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace plumeo::proof
