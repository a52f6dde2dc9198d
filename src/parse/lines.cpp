// Line-level recognisers: headings, setext underlines, HTML tags and the
// annotation comment.
#include <algorithm>

#include "parse.h"
#include "parse/scan.h"
#include "util/ulid.h"

namespace plumeo {

// Recognises what a single line can be, keeping no state between calls. Context is left to the
// callers: setext_level, for one, does not know whether a paragraph stands above the underline. A
// line that does not fit yields 0, false or an empty optional. The tag functions build on
// html_tag_name, and is_annotated_heading joins atx_level with split_vx_comment. Names, heads and
// ids are returned as views into the line passed in, so its text has to outlive them.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  // Counted first: growing by doubling copied a book's lines five times over.
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for_each_line(text, [&](Line l) { lines.push_back(l); });
  return lines;
}

// Empty text counts as blank, which lets callers pass whatever follows a marker, even when nothing
// does.
bool is_blank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

int atx_level(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && n < 7 && line[n] == '#') ++n;
  // The count runs to seven so that a run too long for a heading can be told from six. Indentation
  // is not skipped, so a line starting with a blank gives 0.
  if (n == 0 || n > 6) return 0;
  if (n < line.size() && !scan::is_blank_char(line[n])) return 0;
  return static_cast<int>(n);
}

int setext_level(std::string_view line) {
  const scan::Indent in = scan::indentation(line);
  // The second test also guards the read of line[in.bytes] below, which an empty or all-blank line
  // would put out of range.
  if (in.columns > 3 || in.bytes == line.size()) return 0;
  const char mark = line[in.bytes];
  if (mark != '=' && mark != '-') return 0;
  size_t i = in.bytes;
  while (i < line.size() && line[i] == mark) ++i;
  // One mark is enough: "-" gives 2 and "==" gives 1, while "- -" gives 0 because of the second
  // mark.
  return is_blank(line.substr(i)) ? (mark == '=' ? 1 : 2) : 0;
}

std::optional<std::pair<std::string_view, std::string_view>> html_tag_name(std::string_view text) {
  size_t i = 0;
  if (text.starts_with("</")) i = 2;
  else if (text.starts_with("<")) i = 1;
  else return std::nullopt;
  if (i >= text.size() || !scan::is_alpha(text[i])) return std::nullopt;
  const size_t start = i;
  while (i < text.size() && (scan::is_alpha(text[i]) || scan::is_digit(text[i]) || text[i] == '-')) ++i;
  // For "</h1 x>" the pair is "h1" and " x>"; callers look at the rest to see whether the name
  // really ended there.
  return std::pair{text.substr(start, i - start), text.substr(i)};
}

namespace {

size_t skip_blanks(std::string_view s, size_t i) {
  while (i < s.size() && scan::is_blank_char(s[i])) ++i;
  return i;
}

bool attr_name_start(char c) { return scan::is_alpha(c) || c == '_' || c == ':'; }
bool attr_name_char(char c) {
  return attr_name_start(c) || scan::is_digit(c) || c == '.' || c == '-';
}

// Parses one attribute (blanks, name, optional "= value") at s[i]; returns
// the position after it, or npos when there is none.
size_t attribute(std::string_view s, size_t i) {
  const size_t after_ws = skip_blanks(s, i);
  // An attribute needs a blank before it, so the "b" in a="1"b is refused.
  if (after_ws == i || after_ws >= s.size() || !attr_name_start(s[after_ws])) return std::string_view::npos;
  i = after_ws + 1;
  while (i < s.size() && attr_name_char(s[i])) ++i;
  const size_t eq = skip_blanks(s, i);
  // Returns the end of the name, not eq, so the blanks stay for the next attribute: in " a b" the
  // first call returns 2, and the second finds its blank there.
  if (eq >= s.size() || s[eq] != '=') return i;
  size_t v = skip_blanks(s, eq + 1);
  if (v >= s.size()) return std::string_view::npos;
  if (s[v] == '"' || s[v] == '\'') {
    const size_t close = s.find(s[v], v + 1);
    return close == std::string_view::npos ? close : close + 1;
  }
  const size_t start = v;
  while (v < s.size() && std::string_view(" \t\"'=<>`").find(s[v]) == std::string_view::npos) ++v;
  return v == start ? std::string_view::npos : v;
}

}  // namespace

bool complete_tag_line(std::string_view text) {
  const auto tag = html_tag_name(text);
  if (!tag) return false;
  const auto [name, rest] = *tag;
  for (std::string_view raw : {"pre", "script", "style", "textarea"})
    if (scan::iequals(name, raw)) return false;
  size_t i = 0;
  if (text.starts_with("</")) {
    i = skip_blanks(rest, 0);
    // Requiring ">" to be the last byte also keeps rest[i] in range when nothing is left. Trailing
    // white space would fail this test, so open_block trims it first.
    return i + 1 == rest.size() && rest[i] == '>';
  }
  // A malformed attribute leaves i before it, so the final test fails: in "<a b=>" it meets "b"
  // instead of ">".
  for (size_t next; (next = attribute(rest, i)) != std::string_view::npos;) i = next;
  i = skip_blanks(rest, i);
  if (i < rest.size() && rest[i] == '/') ++i;
  return i + 1 == rest.size() && rest[i] == '>';
}

namespace {

// Tokens must match exactly, including case. One that matches nothing is skipped, and a later
// token overrides an earlier one of its kind.
void apply_token(std::string_view t, VxAttrs& a) {
  if (t == "aside") a.aside = true;
  else if (t == "role=inbox") a.role = NodeRole::Inbox;
  else if (t == "role=grave") a.role = NodeRole::Grave;
  else if (t == "render=heading") a.render = RenderMode::Heading;
  else if (t == "render=flat") a.render = RenderMode::Flat;
  else if (t == "render=silent") a.render = RenderMode::Silent;
  else if (t.starts_with("rel=")) a.rel = std::string(t.substr(4));
  else if (t.starts_with("epi=")) a.epi = std::string(t.substr(4));
  else if (t == "st=done") a.status = NodeStatus::Done;
  else if (t == "st=fix") a.status = NodeStatus::Fix;
}

// Calls f(token) for each run of non-white-space in s.
template <class F>
void for_each_token(std::string_view s, F&& f) {
  size_t i = 0;
  while (i < s.size()) {
    while (size_t n = scan::ws_at(s, i)) i += n;
    const size_t start = i;
    while (i < s.size() && scan::ws_at(s, i) == 0) ++i;
    // White space at the end of s leaves start at s.size(), and this test keeps that from becoming
    // an empty token.
    if (i > start) f(s.substr(start, i - start));
  }
}

}  // namespace

VxSplit split_vx_comment(std::string_view line) {
  VxSplit out{line, std::nullopt, {}};
  const std::string_view trimmed = scan::trim_end_ws(line);
  if (!trimmed.ends_with("-->")) return out;
  // Only the last comment on the line is considered; earlier ones stay in the head.
  const size_t open = trimmed.rfind("<!--");
  const size_t close = trimmed.size() - 3;
  // The length test refuses overlapping marks: in "<!-->" open is 0 and close is 2, so open + 4
  // lies past close.
  if (open == std::string_view::npos || open + 4 > close) return out;

  const std::string_view inner = trimmed.substr(open + 4, close - open - 4);
  bool first = true, valid = false;
  VxAttrs attrs;
  std::string_view id;
  for_each_token(inner, [&](std::string_view t) {
    if (first) {
      first = false;
      // The first token decides: unless it is "vx:" and a valid id, the comment is ordinary text
      // and the whole line comes back as the head.
      valid = t.starts_with("vx:") && is_ulid(t.substr(3));
      if (valid) id = t.substr(3);
    } else if (valid) {
      apply_token(t, attrs);
    }
  });
  if (!valid) return out;
  return VxSplit{line.substr(0, open), id, std::move(attrs)};
}

namespace {

// Position after a link label "[...]" at s[0] (no unescaped brackets, some
// non-blank text, at most 999 characters), or npos.
size_t link_label_end(std::string_view s) {
  if (!s.starts_with('[')) return std::string_view::npos;
  bool text = false;
  // The closing bracket may stand at index 1000 at the latest, after 999 bytes of label.
  for (size_t i = 1; i < s.size() && i <= 1000; ++i) {
    if (s[i] == ']') return text ? i + 1 : std::string_view::npos;
    if (s[i] == '[') return std::string_view::npos;
    // The escaped byte is stepped over, so "\]" does not close the label but still counts as its
    // text.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    text = text || !scan::is_blank_char(s[i]);
  }
  return std::string_view::npos;
}

// Position after a link destination at s[i]: "<...>" or a run without
// blanks or control characters whose parentheses balance; or npos.
size_t link_destination_end(std::string_view s, size_t i) {
  if (i < s.size() && s[i] == '<') {
    for (++i; i < s.size(); ++i) {
      // "<>" is accepted as an empty destination, whereas the bare form below needs at least one
      // byte.
      if (s[i] == '>') return i + 1;
      if (s[i] == '<') return std::string_view::npos;
      if (s[i] == '\\' && i + 1 < s.size()) ++i;
    }
    return std::string_view::npos;
  }
  const size_t start = i;
  int depth = 0;
  // The cast matters where char is signed: bytes of non-ASCII text would be negative and end the
  // run.
  for (; i < s.size() && static_cast<unsigned char>(s[i]) > 0x20 && s[i] != 0x7F; ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) > 0x20) ++i;
    else if (s[i] == '(') ++depth;
    else if (s[i] == ')' && --depth < 0) break;
  }
  // "a(b)c" comes back to depth 0 and passes; "a)" stops at depth -1 and "a(b" ends at 1, so both
  // fail.
  return i > start && depth == 0 ? i : std::string_view::npos;
}

}  // namespace

bool may_open_link_definition(std::string_view line) {
  const scan::Indent in = scan::indentation(line);
  if (in.columns > 3) return false;
  const std::string_view s = line.substr(in.bytes);
  const size_t label = link_label_end(s);
  if (label == std::string_view::npos || label >= s.size() || s[label] != ':') return false;
  size_t i = label + 1;
  while (i < s.size() && scan::is_blank_char(s[i])) ++i;
  if (i == s.size()) return true;  // the destination may follow on the next line
  const size_t dest = link_destination_end(s, i);
  if (dest == std::string_view::npos) return false;
  i = dest;
  while (i < s.size() && scan::is_blank_char(s[i])) ++i;
  if (i == s.size()) return true;
  if (i == dest) return false;  // a title needs white space before it
  const char close = s[i] == '(' ? ')' : s[i];
  if (close != '"' && close != '\'' && close != ')') return false;
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    else if (s[i] == close) return is_blank(s.substr(i + 1));
    else if (close == ')' && s[i] == '(') return false;
  }
  return true;  // a title still open may close on a later line
}

bool is_annotated_heading(std::string_view line) {
  return atx_level(line) > 0 && split_vx_comment(line).id.has_value();
}

}  // namespace plumeo
