// The compiler's steps, shared by its own files only.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plumeo::compiler {

// One footnote definition of a body: "[^label]:" and the rest of its line,
// then the indented lines that continue it (each without its ending).
struct FootDef {
  std::string label;
  std::string text;  // everything after the colon, leading blank included
  std::vector<std::string> continuation;
};

struct Cleaned {
  std::string body;           // the body without its definitions
  std::vector<FootDef> defs;  // per label the first one only, in body order
};
// Takes the footnote definitions out of a body. Lines in code fences and
// HTML blocks are never definitions.
Cleaned take_definitions(std::string_view body);

// Byte spans [first, second) of every footnote reference "[^label]" of a line
// whose inline code is masked, left to right.
std::vector<std::pair<size_t, size_t>> footnote_refs(std::string_view masked);

// The line with every link turned into its text and every embed into a
// cross-reference; links inside inline code stay.
std::string replace_links(std::string_view line);
// As replace_links for every line of a body outside code and HTML blocks.
std::string replace_body_links(std::string_view body);

// Length in bytes of the Unicode white space character at the start of s, or 0.
size_t space_length(std::string_view s);
// The text without Unicode white space at either end.
std::string_view trim_space(std::string_view s);
// The text without Unicode white space at its end.
std::string_view trim_end_space(std::string_view s);
// A section body as it is rendered: white space gone at the end, blank lines
// and blanks gone at the start, but a full-width indent (U+3000) that opens
// the first paragraph stays, since it is a Chinese paragraph's indent.
std::string_view trim_section(std::string_view s);

}  // namespace plumeo::compiler
