// Links and embeds turned into text: a reference becomes its link text, an
// embed a cross-reference to the embedded section.
#include "compile/steps.h"
#include "edges.h"
#include "parse.h"
#include "util/ulid.h"

namespace plumeo::compiler {
namespace {

constexpr std::string_view kLinkOpen = "](vx://";

// One link on a line: from `begin` (its "!" or "[") through `close` (its ")").
struct Span {
  size_t begin;
  size_t close;
  LinkHit hit;
};

// The links that lie inside no other, in order. A link whose text holds
// links is replaced as a whole (its text is rendered in turn); one that
// opens inside an earlier link, at a bracket of its "?" suffix, stays text.
std::vector<Span> outermost(std::string_view masked) {
  std::vector<Span> kept;
  for (LinkHit& hit : scan_line(masked)) {
    const size_t close = masked.find(')', hit.end + kLinkOpen.size() + kUlidLength);
    const size_t begin = hit.embed ? hit.start - 1 : hit.start;
    size_t outer = kept.size();
    while (outer > 0 && kept[outer - 1].begin >= begin) --outer;
    if (outer > 0 && kept[outer - 1].close >= begin) continue;
    kept.resize(outer, Span{0, 0, {}});
    kept.push_back({begin, close, std::move(hit)});
  }
  return kept;
}

// Link text has its backslash escapes resolved; a final lone backslash stays.
void append_plain(std::string_view text, bool unescape, std::string& out) {
  if (!unescape) {
    out.append(text);
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
}

void emit(std::string_view line, std::string_view masked, bool in_text, std::string& out) {
  size_t pos = 0;
  if (masked.find(kLinkOpen) != std::string_view::npos)
    for (const Span& s : outermost(masked)) {
      append_plain(line.substr(pos, s.begin - pos), in_text, out);
      const size_t from = s.hit.start + 1;
      const size_t length = s.hit.end - from;
      if (s.hit.embed) out.append("（见「");
      emit(line.substr(from, length), masked.substr(from, length), true, out);
      if (s.hit.embed) out.append("」）");
      pos = s.close + 1;
    }
  append_plain(line.substr(pos), in_text, out);
}

}  // namespace

std::string replace_links(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  emit(line, mask_inline_code(line), false, out);
  return out;
}

std::string replace_body_links(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  FenceTracker tracker(/*has_front_matter=*/false);
  for_each_line(body, [&](Line l) {
    if (tracker.feed(l.content) || l.content.find(kLinkOpen) == std::string_view::npos)
      out.append(l.content);
    else
      emit(l.content, mask_inline_code(l.content), false, out);
    out.append(l.ending);
  });
  return out;
}

}  // namespace plumeo::compiler
