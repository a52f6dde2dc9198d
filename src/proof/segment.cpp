/*
 * Finds the parts of a Markdown text to leave out and hands back the gaps between them. left_out
 * goes through the text by line: fenced and indented code is taken whole, and other lines go to
 * inline_ranges, which asks inline_end whether an element starts at the current position. The
 * ranges, in bytes of the whole text, come back sorted and merged, and segment_markdown walks them
 * once, turning byte positions into UTF-16 offsets as it goes.
 */
#include "proof/segment.h"

#include <algorithm>
#include <cctype>

#include "parse.h"
#include "proof/utf.h"

namespace plumeo::proof {
namespace {

struct Range {
  size_t begin, end;  // bytes
};

bool blank_line(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

size_t indent_columns(std::string_view s) {
  size_t cols = 0;
  for (const char c : s) {
    if (c == ' ') ++cols;
    else if (c == '\t') cols += 4 - cols % 4;
    else break;
  }
  return cols;
}

// The end of the bracketed run opening at `open` (one past the closer), or npos.
size_t closing(std::string_view s, size_t open, char opener, char closer) {
  // s[open] must be the opener. A backslash hides the next byte, and nesting is counted: "(a(b)c)"
  // goes through depths 1, 2, 1, 0 and ends at 7.
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    else if (s[i] == opener) ++depth;
    else if (s[i] == closer && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// The end of a URL starting at `at`: it stops at white space, angle brackets,
// quotes and any non-ASCII character, and gives back trailing punctuation.
size_t url_end(std::string_view s, size_t at) {
  size_t end = at;
  while (end < s.size() && static_cast<unsigned char>(s[end]) > 0x20 && static_cast<unsigned char>(s[end]) < 0x80 &&
         s[end] != '<' && s[end] != '>' && s[end] != '"' && s[end] != '\'')
    ++end;
  while (end > at && std::string_view(".,;:!?)").find(s[end - 1]) != std::string_view::npos) --end;
  return end;
}

bool url_start(std::string_view s, size_t i) {
  if (i > 0 && std::isalnum(static_cast<unsigned char>(s[i - 1]))) return false;
  for (const std::string_view scheme : {"https://", "http://", "ftp://", "mailto:", "www.", "vx://"})
    if (s.size() - i >= scheme.size() && std::equal(scheme.begin(), scheme.end(), s.begin() + i,
                                                    [](char a, char b) { return std::tolower(a) == b; }))
      return true;
  return false;
}

// The end of an inline element starting at `i` that is left out, or npos.
size_t inline_end(std::string_view s, size_t i) {
  const char c = s[i];
  if (c == '`') {
    size_t run = i;
    while (run < s.size() && s[run] == '`') ++run;
    const std::string_view fence = s.substr(i, run - i);
    // The closing run must be as long as the opening one: in "`a``b`" the pair at 2 is passed over
    // whole and the span ends at 6.
    for (size_t at = s.find(fence, run); at != std::string_view::npos; at = s.find(fence, at + 1)) {
      size_t after = at + fence.size();
      if ((after == s.size() || s[after] != '`') && s[at - 1] != '`') return after;
      while (after < s.size() && s[after] == '`') ++after;
      at = after - 1;
    }
    return run;  // an unmatched run of backticks is only itself
  }
  if (c == '<') {
    const size_t close = s.find('>', i);
    if (close == std::string_view::npos || close == i + 1) return std::string_view::npos;
    // Only what can open a tag, comment or autolink counts, so "a < b > c" stays prose.
    const char next = s[i + 1];
    if (std::isalpha(static_cast<unsigned char>(next)) || next == '/' || next == '!' || next == '?') return close + 1;
    return std::string_view::npos;
  }
  if (c == '&') {
    // "&#39;" ends at 5; "R&D" has no ";" and stays prose.
    size_t j = i + 1;
    if (j < s.size() && s[j] == '#') ++j;
    const size_t name = j;
    while (j < s.size() && std::isalnum(static_cast<unsigned char>(s[j])) && j - name < 32) ++j;
    return j > name && j < s.size() && s[j] == ';' ? j + 1 : std::string_view::npos;
  }
  if (c == '[' && i + 1 < s.size() && s[i + 1] == '^') {
    const size_t close = s.find(']', i);
    return close == std::string_view::npos ? std::string_view::npos : close + 1;
  }
  if (c == ']' && i + 1 < s.size() && s[i + 1] == '(') {
    const size_t end = closing(s, i + 1, '(', ')');
    return end == std::string_view::npos ? std::string_view::npos : end;
  }
  if (c == 'T' && s.substr(i).starts_with("TK(")) return closing(s, i + 2, '(', ')');
  if (url_start(s, i)) return url_end(s, i);
  return std::string_view::npos;
}

void inline_ranges(std::string_view line, size_t offset, std::vector<Range>& out) {
  // A reference definition "[label]: target" holds no prose at all.
  if (line.starts_with('[') && !line.starts_with("[^") && line.find("]:") != std::string_view::npos) {
    out.push_back({offset, offset + line.size()});
    return;
  }
  for (size_t i = 0; i < line.size();) {
    // An escaped character opens nothing, so "\`" does not start a code span.
    if (line[i] == '\\') {
      i += 2;
      continue;
    }
    const size_t end = inline_end(line, i);
    if (end == std::string_view::npos || end <= i) {
      ++i;
      continue;
    }
    // "]" stays with the prose it closes; only "(target)" is left out.
    out.push_back({offset + i + (line[i] == ']' ? 1 : 0), offset + std::min(end, line.size())});
    i = end;
  }
}

std::vector<Range> left_out(std::string_view text) {
  std::vector<Range> ranges;
  FenceTracker fences(false);
  bool code_may_start = true;  // indented code opens after a blank line or more code
  bool in_code = false;
  size_t pos = 0;
  for_each_line(text, [&](const Line& l) {
    // Ranges cover the line ending too, so consecutive code lines touch and merge below.
    const size_t begin = pos, end = pos + l.content.size() + l.ending.size();
    pos = end;
    if (fences.feed(l.content)) {
      ranges.push_back({begin, end});
      code_may_start = in_code = false;
      return;
    }
    if (blank_line(l.content)) {
      code_may_start = true;
      return;
    }
    // An indented line right after a paragraph line continues the paragraph and stays prose; after
    // a blank line, or more code, four columns make it code.
    in_code = (code_may_start || in_code) && indent_columns(l.content) >= 4;
    code_may_start = false;
    if (in_code) ranges.push_back({begin, end});
    else inline_ranges(l.content, begin, ranges);
  });
  std::sort(ranges.begin(), ranges.end(), [](Range a, Range b) { return a.begin < b.begin; });
  std::vector<Range> merged;
  for (const Range& r : ranges) {
    // segment_markdown subtracts its position from each begin, so ranges must not overlap;
    // touching ones are joined too.
    if (!merged.empty() && r.begin <= merged.back().end) merged.back().end = std::max(merged.back().end, r.end);
    else merged.push_back(r);
  }
  return merged;
}

}  // namespace

std::vector<Segment> segment_markdown(std::string_view text) {
  std::vector<Segment> out;
  size_t pos = 0;
  uint32_t units = 0;
  // units moves on even when the gap is dropped, or later offsets would shift. In "中文`x`好吗" the
  // first gap is 6 bytes but 2 units, the code adds 3, and the second segment starts at 5.
  const auto gap = [&](size_t end) {
    const std::string_view g = text.substr(pos, end - pos);
    const uint32_t n = utf16_length(g);
    size_t chars = 0;
    for (size_t i = 0; i < g.size(); i += char_at(g, i).bytes) ++chars;
    if (chars >= 2 && g.find_first_not_of(" \t\r\n") != std::string_view::npos) out.push_back({units, std::string(g)});
    units += n;
    pos = end;
  };
  for (const Range& r : left_out(text)) {
    gap(r.begin);
    units += utf16_length(text.substr(r.begin, r.end - r.begin));
    pos = r.end;
  }
  gap(text.size());
  return out;
}

}  // namespace plumeo::proof
