/*
 * Turns text lines into confusion entries, merges two lists of them into an indexed table, and
 * scans text against it to emit flags. parse_list hands lines to parse_line, make_table joins and
 * indexes the results, and check uses the index to try only entries that share the current first
 * character. The index stores positions in the entries vector, so that vector must not be
 * reordered afterwards.
 */
#include "proof/table.h"

#include <algorithm>
#include <unordered_set>

#include "proof/utf.h"
#include "util/utf8.h"

namespace plumeo::proof {
namespace {

bool is_space(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x3000 || c == 0xA0; }

// Trims white space, ideographic blanks included, at both ends.
std::string_view trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    const Char ch = char_at(s, begin);
    if (!is_space(ch.cp)) break;
    begin += ch.bytes;
  }
  // Decoding only runs forwards, so end moves past each non-blank character and stays put over
  // blanks. An all-blank string leaves it at begin, giving an empty view.
  size_t end = begin, pos = begin;
  while (pos < s.size()) {
    const Char ch = char_at(s, pos);
    pos += ch.bytes;
    if (!is_space(ch.cp)) end = pos;
  }
  return s.substr(begin, end - begin);
}

// Splits at the first `sep`: what comes before, and after if it occurs.
std::pair<std::string_view, std::optional<std::string_view>> cut(std::string_view s, std::string_view sep) {
  const size_t at = s.find(sep);
  if (at == std::string_view::npos) return {s, std::nullopt};
  return {s.substr(0, at), s.substr(at + sep.size())};
}

// A 6-byte match at byte 9 ends at 15, so a 9-byte exception is sought from byte 6; an occurrence
// starting at 6 to 9 spans the match and excuses it.
bool covered_by_exception(const Confusion& c, std::string_view text, size_t start) {
  const size_t end = start + c.wrong.size();
  for (const std::string& e : c.exceptions) {
    if (e.size() < c.wrong.size()) continue;
    // Only an occurrence starting within e.size() bytes before the match end can cover it.
    for (size_t at = text.find(e, end > e.size() ? end - e.size() : 0); at != std::string_view::npos && at <= start;
         at = text.find(e, at + 1))
      if (at + e.size() >= end) return true;
  }
  return false;
}

}  // namespace

std::optional<Confusion> parse_line(std::string_view raw) {
  const std::string_view line = trim(raw);
  if (line.empty() || line.front() == '#') return std::nullopt;
  Confusion c;
  auto [rest, exceptions] = cut(line, " ! ");
  if (exceptions) {
    std::string_view list = *exceptions;
    while (true) {
      auto [part, more] = cut(list, "|");
      if (const std::string_view p = trim(part); !p.empty()) c.exceptions.emplace_back(p);
      if (!more) break;
      list = *more;
    }
  }
  auto [forms, note] = cut(rest, " # ");
  if (note && !trim(*note).empty()) c.note = std::string(trim(*note));
  auto [wrong, right] = cut(forms, " => ");
  if (!right) return std::nullopt;
  c.wrong = trim(wrong);
  c.right = trim(*right);
  // A line like "a =>  # note" gets here with an empty right side. The wrong form must not be
  // empty either, since make_table decodes its first character.
  if (c.wrong.empty() || c.right.empty()) return std::nullopt;
  return c;
}

ParsedList parse_list(std::string_view text) {
  ParsedList out;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t nl = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.size() > kMaxLineBytes || !is_valid_utf8(line)) {
      ++out.skipped;
    } else if (std::optional<Confusion> c = parse_line(line)) {
      out.entries.push_back(std::move(*c));
    } else if (const std::string_view t = trim(line); !t.empty() && t.front() != '#') {
      // parse_line returns nothing for comments and blank lines as well; this test keeps them out
      // of the count.
      ++out.skipped;
    }
  }
  return out;
}

Table make_table(std::vector<Confusion> builtin, std::vector<Confusion> user) {
  std::unordered_set<std::string> overridden;
  for (const Confusion& c : user) overridden.insert(c.wrong);
  Table t;
  for (Confusion& c : builtin)
    if (!overridden.contains(c.wrong)) t.entries.push_back(std::move(c));
  for (Confusion& c : user) t.entries.push_back(std::move(c));
  for (uint32_t i = 0; i < t.entries.size(); ++i) t.index[char_at(t.entries[i].wrong, 0).cp].push_back(i);
  // The scan stops at the first entry that fits, so a longer form must come before its own prefix.
  // Stability keeps user entries with the same wrong form in list order.
  for (auto& [first, list] : t.index)
    std::stable_sort(list.begin(), list.end(), [&](uint32_t a, uint32_t b) {
      return t.entries[a].wrong.size() > t.entries[b].wrong.size();
    });
  return t;
}

void check(const Table& table, std::string_view text, uint32_t base, const IgnoreSet& ignore,
           std::vector<Flag>& out) {
  size_t covered_to = 0;  // byte end of the last match; nothing before it is looked up again
  uint32_t units = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Char ch = char_at(text, pos);
    const auto found = pos >= covered_to ? table.index.find(ch.cp) : table.index.end();
    if (found != table.index.end()) {
      for (const uint32_t i : found->second) {
        const Confusion& c = table.entries[i];
        if (!text.substr(pos).starts_with(c.wrong) || covered_by_exception(c, text, pos)) continue;
        std::string key = "zh:" + c.wrong;
        if (!ignore.contains(key)) {
          // Flags count UTF-16 units, not bytes: with base 10 and U+1F600 (4 bytes, 2 units)
          // before a match of two common Han characters, the range is 12 to 14.
          const uint32_t from = base + units;
          out.push_back(Flag{from, from + utf16_length(c.wrong), c.wrong, "zh", {c.right}, c.note, std::move(key)});
        }
        covered_to = pos + c.wrong.size();
        break;
      }
    }
    // Covered characters are still walked one by one to keep units in step with pos.
    units += utf16_units(ch.cp);
    pos += ch.bytes;
  }
}

}  // namespace plumeo::proof
