// The normalization pass run when a file is opened: setext headings and ATX
// headings indented by one to three blanks become plain ATX headings, so
// that the main pass (which knows only ATX at column 0) sees them. It
// decides every line as the text will read after the pass, so that opening
// the written text again changes nothing more.
#include "parse.h"
#include "parse/scan.h"

namespace plumeo {
namespace {

bool indented(std::string_view s) { return !s.empty() && scan::is_blank_char(s[0]); }

// A list item marker with nothing after it ("*", "+"): an empty item.
bool empty_bullet(std::string_view s) {
  const std::string_view t = scan::trim_end_blank(s);
  return t == "*" || t == "+";
}

// "[^label]:": a footnote definition, which the compiler moves to the notes.
bool footnote_definition(std::string_view s) {
  if (!s.starts_with("[^")) return false;
  const size_t close = s.find(']', 2);
  if (close == std::string_view::npos || close == 2 || close + 1 >= s.size() || s[close + 1] != ':') return false;
  for (size_t i = 2; i < close; ++i)
    if (scan::ws_at(s, i)) return false;
  return true;
}

struct Pass {
  const std::vector<Line>& lines;
  const std::vector<bool>& masked;
  std::vector<bool> made;  // the line is part of a heading the pass rewrote

  // Whether line i may start a block, so that it can become a heading
  // without changing how the lines around it read.
  bool may_start_block(size_t i) const {
    if (i == 0) return true;
    const std::string_view prev = lines[i - 1].content;
    if (masked[i - 1]) return false;
    if (!is_blank(prev) && !made[i - 1] && atx_level(prev) == 0 && setext_level(prev) == 0) return false;
    size_t j = i;
    while (j > 0 && is_blank(lines[j - 1].content)) --j;
    if (j == 0 || made[j - 1]) return true;
    const std::string_view last = lines[j - 1].content;
    if (indented(last)) return false;
    if (masked[j - 1]) return true;
    return !scan::is_bullet_item(last) && !scan::is_ordered_item(last) && !last.starts_with('>');
  }

  // Level of a setext heading whose text is line i, or 0. Lines that open
  // another block (a thematic break, a list item, a link reference
  // definition, ...) are no paragraph and so no heading's text.
  int setext_heading(size_t i) const {
    const std::string_view l = lines[i].content;
    if (i + 1 >= lines.size() || indented(l) || is_blank(l)) return 0;
    const std::string_view next = lines[i + 1].content;
    if (masked[i + 1] || indented(next)) return 0;
    const int level = setext_level(next);
    if (level == 0 || atx_level(l) > 0 || setext_level(l) > 0 || scan::is_thematic_break(l)) return 0;
    if (std::string_view("|~>#`").find(l[0]) != std::string_view::npos) return 0;
    if (scan::is_bullet_item(l) || empty_bullet(l) || scan::is_ordered_item(l)) return 0;
    if (may_open_link_definition(l) || footnote_definition(l)) return 0;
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

  Pass pass{lines, masked, std::vector<bool>(lines.size())};
  std::string out;
  size_t copied = 0;  // offset in text up to which out is complete
  auto offset = [&](size_t i) { return static_cast<size_t>(lines[i].content.data() - text.data()); };
  auto replace = [&](size_t first, size_t end_line, std::string_view a, std::string_view b,
                     std::string_view c) {
    if (out.empty()) out.reserve(text.size());
    out.append(text.substr(copied, offset(first) - copied)).append(a).append(b).append(c);
    copied = end_line < lines.size() ? offset(end_line) : text.size();
  };

  // A heading made between a first "---" and the next delimiter may leave
  // only key lines there; the main pass gives it an annotation, which keeps
  // the next open from reading front matter.
  bool changed = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (masked[i] || !pass.may_start_block(i)) continue;
    const Line& l = lines[i];
    if (const int level = pass.setext_heading(i)) {
      const std::string_view title = scan::trim_end_ws(l.content.substr(scan::indentation(l.content).bytes));
      replace(i, i + 2, std::string(level, '#') + " ", title, l.ending);
      changed = true;
      pass.made[i] = pass.made[i + 1] = true;
      ++i;  // the underline is dropped: it is part of the heading
    } else if (const size_t n = atx_indent(l.content)) {
      replace(i, i + 1, l.content.substr(n), l.ending, {});
      changed = true;
      pass.made[i] = true;
    }
  }
  if (!changed) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

}  // namespace plumeo
