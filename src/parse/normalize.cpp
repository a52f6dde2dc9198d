// The normalization pass run when a file is opened: setext headings and ATX
// headings indented by one to three blanks become plain ATX headings, so
// that the main pass (which knows only ATX at column 0) sees them.
#include "parse.h"
#include "parse/scan.h"

namespace plumeo {
namespace {

bool indented(std::string_view s) { return !s.empty() && scan::is_blank_char(s[0]); }

struct Pass {
  const std::vector<Line>& lines;
  const std::vector<bool>& masked;

  // Whether line i may start a block, so that it can become a heading
  // without changing how the lines around it read.
  bool may_start_block(size_t i) const {
    if (i == 0) return true;
    const std::string_view prev = lines[i - 1].content;
    if (masked[i - 1]) return false;
    if (!is_blank(prev) && atx_level(prev) == 0 && setext_level(prev) == 0) return false;
    size_t j = i;
    while (j > 0 && is_blank(lines[j - 1].content)) --j;
    if (j == 0) return true;
    const std::string_view last = lines[j - 1].content;
    if (indented(last)) return false;
    if (masked[j - 1]) return true;
    return !scan::is_bullet_item(last) && !scan::is_ordered_item(last) && !last.starts_with('>');
  }

  // Level of a setext heading whose text is line i, or 0.
  int setext_heading(size_t i) const {
    const std::string_view l = lines[i].content;
    if (i + 1 >= lines.size() || indented(l) || is_blank(l)) return 0;
    const std::string_view next = lines[i + 1].content;
    if (masked[i + 1] || indented(next)) return 0;
    const int level = setext_level(next);
    if (level == 0 || atx_level(l) > 0 || setext_level(l) > 0) return 0;
    if (std::string_view("|~>#`").find(l[0]) != std::string_view::npos) return 0;
    if (scan::is_bullet_item(l) || scan::is_ordered_item(l)) return 0;
    return level;
  }
};

// Blanks (one to three) before an ATX heading, or 0.
size_t atx_indent(std::string_view l) {
  size_t n = 0;
  while (n < l.size() && n < 4 && l[n] == ' ') ++n;
  if (n == 0 || n > 3) return 0;
  return atx_level(l.substr(n)) > 0 ? n : 0;
}

}  // namespace

std::optional<std::string> normalize_headings(std::string_view text, bool front_matter) {
  const std::vector<Line> lines = split_lines(text);
  std::vector<bool> masked(lines.size());
  FenceTracker tracker(front_matter);
  for (size_t i = 0; i < lines.size(); ++i) masked[i] = tracker.feed(lines[i].content);

  const Pass pass{lines, masked};
  std::string out;
  size_t copied = 0;  // offset in text up to which out is complete
  auto offset = [&](size_t i) { return static_cast<size_t>(lines[i].content.data() - text.data()); };
  auto replace = [&](size_t first, size_t end_line, std::string_view a, std::string_view b,
                     std::string_view c) {
    if (out.empty()) out.reserve(text.size());
    out.append(text.substr(copied, offset(first) - copied)).append(a).append(b).append(c);
    copied = end_line < lines.size() ? offset(end_line) : text.size();
  };

  bool changed = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (masked[i] || !pass.may_start_block(i)) continue;
    const Line& l = lines[i];
    if (const int level = pass.setext_heading(i)) {
      const std::string_view title = scan::trim_end_ws(l.content.substr(scan::indentation(l.content).bytes));
      replace(i, i + 2, std::string(level, '#') + " ", title, l.ending);
      changed = true;
      ++i;  // the underline is dropped
    } else if (const size_t n = atx_indent(l.content)) {
      replace(i, i + 1, l.content.substr(n), l.ending, {});
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

}  // namespace plumeo
