// What `plumeo --help` prints and what the manual page plumeo(1) says, from
// one table, so the two never drift apart: the manual page is rendered at
// build time by the plumeo_manpage program from the same entries.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace plumeo {

struct UsageEntry {
  std::string_view term;  // a command line, a variable or a path
  std::string_view text;  // one paragraph, unwrapped
};

struct UsageSection {
  std::string_view title;  // empty for the commands, which open the help
  std::span<const UsageEntry> entries;
};

// The commands first, then the environment and the files.
std::span<const UsageSection> usage_sections();

// `plumeo --help`: the table wrapped to 80 columns.
std::string help_text();

// plumeo(1) in man(7) markup, dated by `date` (as "YYYY-MM-DD").
std::string man_page(std::string_view date);

}  // namespace plumeo
