// Cutting a section's Markdown into the prose worth proofreading: code
// (fenced, indented, inline), HTML, comments, URLs and autolinks, link
// targets and titles, footnote markers, entities and TK(…) placeholders are
// left out; what lies between them is a segment. Gaps shorter than two
// characters or only white space are dropped. Offsets are UTF-16 units.
#pragma once

#include <string_view>
#include <vector>

#include "proof/flag.h"

namespace plumeo::proof {

std::vector<Segment> segment_markdown(std::string_view text);

}  // namespace plumeo::proof
