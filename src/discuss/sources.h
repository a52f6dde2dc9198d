// Web sources met in a discussion: picked out of the assistant's text
// (markdown links first, then bare addresses) and merged into the file's
// list without duplicates. Pure.
#pragma once

#include <string_view>
#include <vector>

#include "discuss/record.h"

namespace plumeo::discuss {

std::vector<SourceRef> extract_sources(std::string_view text);
// A known url keeps its entry (a missing title is filled in); new ones are appended.
void add_sources(std::vector<SourceRef>& sources, const std::vector<SourceRef>& found);

}  // namespace plumeo::discuss
