// Small scanners over one line of text, shared by the reader's passes.
// Internal to the parse module.
#pragma once

#include <string_view>

namespace plumeo::scan {

// Byte length of the Unicode white-space character starting at s[pos], or 0.
size_t ws_at(std::string_view s, size_t pos);
// Byte length of the Unicode white-space character ending just before s[end], or 0.
size_t ws_before(std::string_view s, size_t end);

std::string_view trim_end_ws(std::string_view s);
std::string_view trim_start_ws(std::string_view s);
// Trims blanks, tabs, CR and LF at the end.
std::string_view trim_end_blank(std::string_view s);

inline bool is_blank_char(char c) { return c == ' ' || c == '\t'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Columns of leading blanks and tabs (a tab advances to the next multiple of
// 4) and the byte offset where the text after them starts.
struct Indent {
  size_t columns;
  size_t bytes;
};
Indent indentation(std::string_view s);

// "*", "+" or "-" followed by a blank or tab.
bool is_bullet_item(std::string_view s);
// Digits followed by "." or ")".
bool is_ordered_item(std::string_view s);
// Three or more of one of "*", "-", "_" with only blanks and tabs between.
bool is_thematic_break(std::string_view s);

bool contains(std::string_view s, std::string_view needle, size_t from = 0);
bool istarts_with(std::string_view s, std::string_view lower_prefix);
bool iequals(std::string_view a, std::string_view lower_b);
bool icontains(std::string_view s, std::string_view lower_needle);

}  // namespace plumeo::scan
