// The word scanner that feeds the English spell checker. A word is a run of
// Latin letters and digits, with apostrophes inside it ("don't"); anything
// else ends it. Han, Kana, Hangul and other scripts are never part of a word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plumeo::proof {

struct WordRange {
  uint32_t start;  // UTF-16 offsets
  uint32_t end;
};

// The first word that starts at or after `from`.
std::optional<WordRange> next_word(std::u16string_view text, uint32_t from);

// Letters and apostrophes only, every letter Latin: the words worth asking about.
bool latin_letters_only(std::u16string_view word);

// A capital anywhere after the first character (iPhone, NASA, McDonald).
bool has_inner_capital(std::u16string_view word);

std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

}  // namespace plumeo::proof
