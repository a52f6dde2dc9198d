// The Chinese confusion table: known miswritten words (错别字), each with its
// right form, an optional note and the longer strings in which the wrong form
// is legitimate. Chinese has no word boundaries, so the check is substring
// matching made safe by those exceptions. Pure: text in, table and flags out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "proof/flag.h"

namespace plumeo::proof {

// A longer line is no entry anyone wrote by hand; it is skipped unread.
inline constexpr size_t kMaxLineBytes = 4096;

struct Confusion {
  std::string wrong;
  std::string right;
  std::vector<std::string> exceptions;
  std::optional<std::string> note;
  bool operator==(const Confusion&) const = default;
};

// "错写 => 正写 # 为什么 ! 例外1|例外2": the exceptions are cut off first, then
// the note, then the forms; separators count only with their blanks. Nothing
// for a comment, an empty line or a line that is no entry.
std::optional<Confusion> parse_line(std::string_view line);

struct ParsedList {
  std::vector<Confusion> entries;
  size_t skipped = 0;  // lines that are neither comments nor entries, invalid UTF-8 or too long
};
ParsedList parse_list(std::string_view text);

struct Table {
  std::vector<Confusion> entries;
  // First character of a wrong form → entry positions, longest wrong form
  // first, ties in table order.
  std::unordered_map<char32_t, std::vector<uint32_t>> index;
};

// The built-in entries that no user entry overrides (same wrong form), then
// the user's entries, indexed.
Table make_table(std::vector<Confusion> builtin, std::vector<Confusion> user);

// Appends a "zh" flag for every confusion in `text`. Matches never overlap;
// at one position the longest entry not excused by an exception wins, and an
// ignored match still covers its text. `base` is the text's UTF-16 offset.
void check(const Table& table, std::string_view text, uint32_t base, const IgnoreSet& ignore,
           std::vector<Flag>& out);

}  // namespace plumeo::proof
