/*
 * Converts between UTF-8 bytes and code points and counts UTF-16 units. utf16_length steps through
 * text by the byte count char_at returns, which is at least 1 even for bad input, so the loop
 * always ends.
 */
#include "proof/utf.h"

namespace plumeo::proof {

Char char_at(std::string_view text, size_t pos) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return {c, 1};
  size_t n = 0;
  char32_t cp = 0, min = 0;
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07, min = 0x10000;
  else return {0xFFFD, 1};
  if (pos + n > text.size()) return {0xFFFD, 1};
  // E4 B8 AD starts as 4, grows to 0x138 and then to 0x4E2D. A bad follower consumes only the lead
  // byte, so the byte that broke the sequence is read again on its own.
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, static_cast<uint8_t>(n)};
}

uint32_t utf16_length(std::string_view text) {
  uint32_t units = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Char ch = char_at(text, pos);
    units += utf16_units(ch.cp);
    pos += ch.bytes;
  }
  return units;
}

// The value is not checked: a surrogate would be written as three bytes that char_at rejects, so
// callers must pass a valid scalar.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace plumeo::proof
