// The document file format: reading Markdown into a Doc and writing it back.
// ATX headings are sections; each heading line ends with an annotation
// comment "<!-- vx:ID flags -->". The reader never fails and the writer
// emits stored heading lines and bodies verbatim, so unchanged text survives
// a read-write cycle byte for byte.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model.h"

namespace plumeo {

// ---- Lines -----------------------------------------------------------------

struct Line {
  std::string_view content;
  std::string_view ending;  // "\r\n", "\n", or empty for a last line without one
};

// Calls f(Line) for each line; a text ending in a newline has no empty last line.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      f(Line{text.substr(pos), {}});
      return;
    }
    const size_t end = (nl > pos && text[nl - 1] == '\r') ? nl - 1 : nl;
    f(Line{text.substr(pos, end - pos), text.substr(end, nl + 1 - end)});
    pos = nl + 1;
  }
}
std::vector<Line> split_lines(std::string_view text);

// Only blanks, tabs, CR and LF (an empty text is blank).
bool is_blank(std::string_view text);
// Level (1..6) of an ATX heading line at column 0, or 0 when it is none.
int atx_level(std::string_view line);
// 1 for "===", 2 for "---" underlines (up to 3 columns indented), else 0.
int setext_level(std::string_view line);
// The tag name after "<" or "</" and the rest of the text.
std::optional<std::pair<std::string_view, std::string_view>> html_tag_name(std::string_view text);
// A complete HTML open or closing tag and nothing else (CommonMark block
// condition 7); pre, script, style and textarea never qualify.
bool complete_tag_line(std::string_view text);
// A line CommonMark may read as (the start of) a link reference definition
// "[label]: destination 'title'": such a line is never a heading's text.
bool may_open_link_definition(std::string_view line);

// ---- Annotation comment ----------------------------------------------------

struct VxAttrs {
  bool aside = false;
  std::optional<NodeRole> role;
  std::optional<RenderMode> render;
  std::optional<std::string> rel;
  std::optional<std::string> epi;
  std::optional<NodeStatus> status;
};

struct VxSplit {
  std::string_view head;            // text before the comment (the whole line without one)
  std::optional<std::string_view> id;  // set when the comment is a valid annotation
  VxAttrs attrs;
};
VxSplit split_vx_comment(std::string_view line);
// An ATX heading at column 0 that carries a valid annotation comment.
bool is_annotated_heading(std::string_view line);

// ---- Line classifier ---------------------------------------------------------

// Marks the lines that can be no heading (nor link nor footnote definition):
// fenced code, HTML blocks and comments, front matter. Make one per pass.
class FenceTracker {
 public:
  explicit FenceTracker(bool has_front_matter) : front_matter_allowed_(has_front_matter) {}
  // Classifies the next line (content without ending): true when masked.
  bool feed(std::string_view line);

 private:
  enum class Block { None, Comment, Raw, EndMarker, Html, FrontMatter, Fence };
  bool classify(std::string_view line);
  bool open_block(std::string_view text);

  Block block_ = Block::None;
  std::string_view end_marker_;
  char fence_char_ = 0;
  size_t fence_len_ = 0;
  bool front_matter_allowed_;
  bool first_line_ = true;
  bool paragraph_ = false;
};

bool has_front_matter(std::string_view text);

// ---- Reading and writing -------------------------------------------------------

// Rewrites setext headings and indented ATX headings as plain ATX headings;
// nothing when the text needs no change.
std::optional<std::string> normalize_headings(std::string_view text, bool front_matter);

Doc parse_inner(std::string_view text, std::string_view root_title, bool normalize);

std::string serialize(const Doc& doc);
// The sections serialize writes, in walk order, the root first.
std::vector<const Node*> walk_order(const Doc& doc);
// serialize, from the sections of a tree in walk order and its had_bom.
std::string serialize(const std::vector<const Node*>& order, bool had_bom);
// serialize's text handed out piece by piece, never joined: the stored
// heading lines and bodies and the line feeds put between them, none empty.
void serialize_pieces(const std::vector<const Node*>& order, bool had_bom,
                      const std::function<void(std::string_view)>& put);

}  // namespace plumeo
