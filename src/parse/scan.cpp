/*
 * Classifies and trims text held as UTF-8 bytes without changing or copying it: results are
 * numbers, truth values or views into the caller's string, which must outlive them. White space is
 * decided in one place, ws_at, with multibyte_ws for the non-ASCII characters; ws_before and both
 * white-space trims are built on it, so they agree on what counts. The case-insensitive tests
 * likewise rest on istarts_with and fold ASCII letters only.
 */
#include "parse/scan.h"

#include <cstdint>

namespace plumeo::scan {
namespace {

uint8_t byte(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Length of a multi-byte white-space sequence starting with the bytes at
// s[pos]: U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000.
size_t multibyte_ws(std::string_view s, size_t pos) {
  const size_t left = s.size() - pos;
  const uint8_t b0 = byte(s, pos);
  if (b0 == 0xC2 && left >= 2) {
    const uint8_t b1 = byte(s, pos + 1);
    return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
  }
  if (left < 3) return 0;
  const uint8_t b1 = byte(s, pos + 1), b2 = byte(s, pos + 2);
  if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
  if (b0 == 0xE2 && b1 == 0x80) return (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
  if (b0 == 0xE2 && b1 == 0x81) return b2 == 0x9F ? 3 : 0;
  if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
  return 0;
}

}  // namespace

size_t ws_at(std::string_view s, size_t pos) {
  if (pos >= s.size()) return 0;
  const char c = s[pos];
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // 0xC2 is the lowest lead byte of a multi-byte character in valid UTF-8, so smaller bytes need
  // no further look.
  return byte(s, pos) >= 0xC2 ? multibyte_ws(s, pos) : 0;
}

size_t ws_before(std::string_view s, size_t end) {
  if (end == 0) return 0;
  if (byte(s, end - 1) < 0x80) return ws_at(s, end - 1);
  // The length must match exactly, so that the character ends at end: for a blank followed by a
  // stray byte 0x85, ws_at finds 1 at end - 2, not 2, and the answer is 0.
  for (size_t len : {size_t{2}, size_t{3}})
    if (end >= len && ws_at(s, end - len) == len) return len;
  return 0;
}

std::string_view trim_end_ws(std::string_view s) {
  size_t end = s.size();
  while (size_t n = ws_before(s, end)) end -= n;
  return s.substr(0, end);
}

std::string_view trim_start_ws(std::string_view s) {
  size_t pos = 0;
  while (size_t n = ws_at(s, pos)) pos += n;
  return s.substr(pos);
}

std::string_view trim_end_blank(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r' || s[end - 1] == '\n'))
    --end;
  return s.substr(0, end);
}

Indent indentation(std::string_view s) {
  Indent in{0, 0};
  for (; in.bytes < s.size(); ++in.bytes) {
    // Two blanks and a tab give 1, 2 and then 2 + (4 - 2) = 4 columns, in 3 bytes.
    if (s[in.bytes] == ' ') in.columns += 1;
    else if (s[in.bytes] == '\t') in.columns += 4 - in.columns % 4;
    else break;
  }
  return in;
}

bool is_bullet_item(std::string_view s) {
  return s.size() >= 2 && (s[0] == '*' || s[0] == '+' || s[0] == '-') && is_blank_char(s[1]);
}

bool is_ordered_item(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_digit(s[i])) ++i;
  return i > 0 && i < s.size() && (s[i] == '.' || s[i] == ')');
}

bool is_thematic_break(std::string_view s) {
  char mark = 0;
  int count = 0;
  for (char c : s) {
    if (is_blank_char(c)) continue;
    if (c != '*' && c != '-' && c != '_') return false;
    // mark is 0 until the first marker, which sets the character the rest must repeat: "- - -"
    // counts 3, "--*" fails at the third.
    if (mark && c != mark) return false;
    mark = c;
    ++count;
  }
  return count >= 3;
}

bool contains(std::string_view s, std::string_view needle, size_t from) {
  return from <= s.size() && s.find(needle, from) != std::string_view::npos;
}

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// Only s is folded; a capital in lower_prefix could never match.
bool istarts_with(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i)
    if (lower(s[i]) != lower_prefix[i]) return false;
  return true;
}

bool iequals(std::string_view a, std::string_view lower_b) {
  return a.size() == lower_b.size() && istarts_with(a, lower_b);
}

bool icontains(std::string_view s, std::string_view lower_needle) {
  if (lower_needle.size() > s.size()) return false;
  // An empty needle is found at i = 0, even in an empty text.
  for (size_t i = 0; i + lower_needle.size() <= s.size(); ++i)
    if (istarts_with(s.substr(i), lower_needle)) return true;
  return false;
}

}  // namespace plumeo::scan
