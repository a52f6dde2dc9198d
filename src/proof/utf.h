// Walking UTF-8 text one character at a time while counting UTF-16 units,
// the unit every offset exchanged with the page is counted in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plumeo::proof {

struct Char {
  char32_t cp;    // U+FFFD for a byte that starts no valid sequence
  uint8_t bytes;  // 1..4; an invalid byte is one character of its own
};

// The character at byte `pos` (< text.size()).
Char char_at(std::string_view text, size_t pos);

// UTF-16 units of a character: 2 above the Basic Multilingual Plane.
inline uint32_t utf16_units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// UTF-16 units of a whole text.
uint32_t utf16_length(std::string_view text);

// Appends the character as UTF-8.
void append_utf8(std::string& out, char32_t cp);

}  // namespace plumeo::proof
