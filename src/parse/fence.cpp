// The line classifier: a partial CommonMark block scan that marks lines inside
// fenced code, HTML blocks, HTML comments and front matter.
#include <array>

#include "parse.h"
#include "parse/scan.h"

namespace plumeo {
namespace {

// Decides line by line whether text sits inside a block where headings must not be read. feed
// takes classify's verdict and then updates paragraph_, while classify either continues the block
// held in block_ or hands the text to open_block, which picks the next state. Since state carries
// over, one tracker has to be fed the lines of one text in order from the first. has_front_matter
// looks ahead instead, because an opening "---" proves nothing until its closing delimiter is
// found.
constexpr std::array<std::string_view, 62> kBlockTags = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center",
    "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
    "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
    "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu",
    "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param", "search", "section",
    "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "track", "ul"};

// The same names are spelled out in has_raw_end_tag and complete_tag_line, so a change here has to
// be made there too.
constexpr std::array<std::string_view, 4> kRawTags = {"pre", "script", "style", "textarea"};

bool is_front_matter_delimiter(std::string_view line) {
  const std::string_view t = scan::trim_end_blank(line);
  return t == "---" || t == "...";
}

bool has_raw_end_tag(std::string_view line) {
  // Any of the four ends the block, whichever tag opened it: a block opened by <pre> ends at a
  // line holding </script>.
  for (std::string_view tag : {"</pre>", "</script>", "</style>", "</textarea>"})
    if (scan::icontains(line, tag)) return true;
  return false;
}

bool is_block_tag(std::string_view name) {
  for (std::string_view t : kBlockTags)
    if (scan::iequals(name, t)) return true;
  return false;
}

// A line that may appear inside front matter: a continuation ("- x", "  x",
// "# comment") or a key line ("key: value"). A comment is never a key line,
// so that a heading there reads as one whatever its text.
bool is_key_line(std::string_view line) {
  if (line.starts_with('#')) return false;
  // Each colon is tried in turn: in "a:b: c" the first is followed by "b" and fails, the second by
  // a blank and succeeds.
  for (size_t i = line.find(':'); i != std::string_view::npos; i = line.find(':', i + 1))
    if (i + 1 == line.size() || scan::is_blank_char(line[i + 1])) return true;
  return false;
}
bool is_continuation_line(std::string_view line) {
  return line == "-" || line.starts_with("- ") ||
         (!line.empty() && (scan::is_blank_char(line[0]) || line[0] == '#'));
}

}  // namespace

bool has_front_matter(std::string_view text) {
  if (scan::trim_end_blank(text.substr(0, text.find('\n'))) != "---") return false;
  std::vector<Line> lines;
  bool closed = false;
  for_each_line(text, [&](Line l) {
    if (closed) return;
    if (!lines.empty() && is_front_matter_delimiter(l.content)) closed = true;
    lines.push_back(l);
  });
  if (!closed) return false;
  const size_t close = lines.size() - 1;
  if (close == 1) return true;  // "---" twice: empty front matter
  // Only what reads as YAML keys is metadata: prose or headings between two
  // thematic breaks stay the writer's text, in the outline and the compiled text.
  bool any_key = false;
  for (size_t i = 1; i < close; ++i) {
    const std::string_view l = lines[i].content;
    if (is_blank(l)) continue;
    // Tested first, as a heading starts with "#" and would otherwise pass as a continuation line.
    if (is_annotated_heading(l)) return false;
    if (is_key_line(l)) any_key = true;
    else if (!is_continuation_line(l)) return false;
  }
  return any_key;
}

bool FenceTracker::feed(std::string_view line) {
  // classify must run before first_line_ and paragraph_ change, because it reads both as the
  // preceding lines left them.
  const bool masked = classify(line);
  first_line_ = false;
  // Whether this line continues a paragraph decides whether the next one can
  // open a condition-7 HTML block.
  if (masked || is_blank(line)) {
    paragraph_ = false;
    return masked;
  }
  const scan::Indent in = scan::indentation(line);
  // Four columns or more either continue a paragraph or are indented code, which starts none, so
  // paragraph_ keeps its value.
  if (in.columns >= 4) return masked;
  const std::string_view text = line.substr(in.bytes);
  if (atx_level(text) > 0 || scan::is_thematic_break(text) || (paragraph_ && setext_level(line) > 0))
    paragraph_ = false;
  else
    paragraph_ = true;
  return masked;
}

bool FenceTracker::classify(std::string_view line) {
  switch (block_) {
    case Block::Comment:
      if (scan::contains(line, "-->")) block_ = Block::None;
      return true;
    case Block::Raw:
      if (has_raw_end_tag(line)) block_ = Block::None;
      return true;
    case Block::EndMarker:
      if (scan::contains(line, end_marker_)) block_ = Block::None;
      return true;
    case Block::Html:
      // Unlike the other blocks, this one ends on a line that is not masked itself. An annotated
      // heading ends it even without a blank line before, so that it is still read as a heading.
      if (is_blank(line) || is_annotated_heading(line)) {
        block_ = Block::None;
        return false;
      }
      return true;
    case Block::FrontMatter:
      if (is_front_matter_delimiter(line)) block_ = Block::None;
      return true;
    case Block::Fence: {
      const scan::Indent in = scan::indentation(line);
      if (in.columns < 4) {
        size_t i = in.bytes;
        while (i < line.size() && line[i] == fence_char_) ++i;
        // The closing run must be at least as long as the opening one, with only blanks after it:
        // three backticks do not close a fence opened with four.
        if (i - in.bytes >= fence_len_ && is_blank(line.substr(i))) block_ = Block::None;
      }
      return true;
    }
    case Block::None:
      break;
  }
  if (first_line_ && front_matter_allowed_ && scan::trim_end_blank(line) == "---") {
    block_ = Block::FrontMatter;
    return true;
  }
  const scan::Indent in = scan::indentation(line);
  if (in.columns >= 4) return false;
  return open_block(line.substr(in.bytes));
}

bool FenceTracker::open_block(std::string_view text) {
  if (text.starts_with("<!--")) {
    // A comment closed on its own line masks that line but leaves no block open. "<!-->" counts as
    // closed, since "-->" is found at offset 2.
    if (!scan::contains(text, "-->")) block_ = Block::Comment;
    return true;
  }
  for (std::string_view tag : kRawTags) {
    if (text.size() > tag.size() && text[0] == '<' && scan::istarts_with(text.substr(1), tag)) {
      const size_t after = tag.size() + 1;
      if (after == text.size() || scan::is_blank_char(text[after]) || text[after] == '>') {
        if (!has_raw_end_tag(text)) block_ = Block::Raw;
        return true;
      }
    }
  }
  auto wait_for = [&](std::string_view opener, std::string_view marker) {
    // The search starts after the opener so that its characters cannot serve twice: "<?>" stays
    // open.
    if (!scan::contains(text, marker, opener.size())) {
      block_ = Block::EndMarker;
      end_marker_ = marker;
    }
    return true;
  };
  if (text.starts_with("<?")) return wait_for("<?", "?>");
  if (text.starts_with("<![CDATA[")) return wait_for("<![CDATA[", "]]>");
  if (text.starts_with("<!") && text.size() > 2 && scan::is_alpha(text[2])) return wait_for("<!", ">");

  if (const auto tag = html_tag_name(text); tag && is_block_tag(tag->first)) {
    const std::string_view rest = tag->second;
    if (rest.empty() || rest.starts_with("/>") || scan::is_blank_char(rest[0]) || rest[0] == '>') {
      // The block opens even if the tag is closed on the same line, so the text line after
      // "<div>x</div>" is masked too.
      block_ = Block::Html;
      return true;
    }
  }
  // A tag outside kBlockTags cannot interrupt a paragraph: "<span>" alone opens a block after a
  // blank line but is plain text after a line of prose.
  if (!paragraph_ && complete_tag_line(scan::trim_end_ws(text))) {
    block_ = Block::Html;
    return true;
  }
  if (!text.empty() && (text[0] == '`' || text[0] == '~')) {
    size_t run = 0;
    while (run < text.size() && text[run] == text[0]) ++run;
    // A backtick later in the line makes a backtick run inline code, as in "```a```"; tildes have
    // no such limit.
    if (run >= 3 && (text[0] == '~' || !scan::contains(text, "`", run))) {
      block_ = Block::Fence;
      fence_char_ = text[0];
      fence_len_ = run;
      return true;
    }
  }
  return false;
}

}  // namespace plumeo
