// Footnote definitions and references, and the white space they are read with.
#include <optional>
#include <unordered_set>

#include "compile/steps.h"
#include "parse.h"

namespace plumeo::compiler {
namespace {

constexpr std::string_view kFootOpen = "[^";
constexpr std::string_view kIdeographicSpace = "\u3000";

// Index of the "]" that closes a non-empty label starting at `from`, or npos
// when white space or the line's end comes first.
size_t label_end(std::string_view s, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == ']') return i > from ? i : std::string_view::npos;
    if (space_length(s.substr(i))) return std::string_view::npos;
  }
  return std::string_view::npos;
}

struct Definition {
  std::string_view label;
  std::string_view text;
};

std::optional<Definition> definition(std::string_view line) {
  if (!line.starts_with(kFootOpen)) return std::nullopt;
  const size_t close = label_end(line, kFootOpen.size());
  if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != ':') return std::nullopt;
  return Definition{line.substr(2, close - 2), line.substr(close + 2)};
}

bool indented(std::string_view line) { return line.starts_with("    ") || line.starts_with('\t'); }

}  // namespace

size_t space_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  const unsigned c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2) return (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;  // U+0085, U+00A0
  if (c == 0xE1) return (b(1) == 0x9A && b(2) == 0x80) ? 3 : 0;  // U+1680
  if (c == 0xE3) return (b(1) == 0x80 && b(2) == 0x80) ? 3 : 0;  // U+3000
  if (c != 0xE2) return 0;
  if (b(1) == 0x80) {
    const unsigned d = b(2);
    return (d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF ? 3 : 0;  // U+2000..200A, 2028, 2029, 202F
  }
  return (b(1) == 0x81 && b(2) == 0x9F) ? 3 : 0;  // U+205F
}

std::string_view trim_space(std::string_view s) {
  while (const size_t n = space_length(s)) s.remove_prefix(n);
  return trim_end_space(s);
}

std::string_view trim_end_space(std::string_view s) {
  // A white space character is at most three bytes; a shorter tail that is a
  // whole character is found before a longer one could be.
  for (bool again = true; again;) {
    again = false;
    for (size_t k = 1; k <= 3 && k <= s.size(); ++k)
      if (space_length(s.substr(s.size() - k)) == k) {
        s.remove_suffix(k);
        again = true;
        break;
      }
  }
  return s;
}

std::string_view trim_section(std::string_view s) {
  s = trim_end_space(s);
  size_t line_start = 0, text = 0;
  while (text < s.size()) {
    if (s[text] == '\n') {
      line_start = ++text;
      continue;
    }
    const size_t n = space_length(s.substr(text));
    if (n == 0) break;
    text += n;
  }
  size_t from = line_start;
  while (from < text && !s.substr(from).starts_with(kIdeographicSpace)) from += space_length(s.substr(from));
  return s.substr(from);
}

Cleaned take_definitions(std::string_view body) {
  Cleaned out;
  out.body.reserve(body.size());
  std::unordered_set<std::string_view> seen;
  FenceTracker tracker(/*has_front_matter=*/false);
  bool in_def = false;  // the previous line was a definition or continued one
  bool keep = false;    // and that definition is the first for its label
  for_each_line(body, [&](Line l) {
    const bool masked = tracker.feed(l.content);
    if (in_def && !masked && indented(l.content)) {
      if (keep) out.defs.back().continuation.emplace_back(l.content);
      return;
    }
    // The line that ends a definition may itself be the next definition.
    in_def = false;
    if (!masked)
      if (const std::optional<Definition> d = definition(l.content)) {
        in_def = true;
        keep = seen.insert(d->label).second;
        if (keep) out.defs.push_back({std::string(d->label), std::string(d->text), {}});
        return;
      }
    out.body.append(l.content).append(l.ending);
  });
  return out;
}

std::vector<std::pair<size_t, size_t>> footnote_refs(std::string_view masked) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t i = masked.find(kFootOpen); i != std::string_view::npos;) {
    const size_t close = label_end(masked, i + kFootOpen.size());
    if (close == std::string_view::npos) {
      i = masked.find(kFootOpen, i + 1);
      continue;
    }
    spans.emplace_back(i, close + 1);
    i = masked.find(kFootOpen, close + 1);
  }
  return spans;
}

}  // namespace plumeo::compiler
