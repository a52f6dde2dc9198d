// The counting rule every displayed count follows, here and in the page
// (ui/src/counts/count.ts keeps the same rule; tests/data/counts.json holds
// the cases both must agree on): each Han, Kana or Hangul character counts 1,
// each run of Latin letters, digits and apostrophes counts 1, and Markdown
// markup, URLs, fenced code and HTML comments count 0.
#pragma once

#include <cstddef>
#include <string_view>

namespace plumeo {

class Doc;
struct Node;

size_t count_words(std::string_view text);

// A section's own count: its body. A title names the section; counting it
// would give an empty section a count and every total a different one.
size_t node_count(const Node& n);

// The main line: every section outside the inbox and the graveyard that is
// not set aside, nor inside a section set aside.
size_t main_line_count(const Doc& doc);

// The section and everything below it.
size_t subtree_count(const Doc& doc, std::string_view id);

}  // namespace plumeo
