// What we change in pandoc's reading of the compiled text before it is
// written out. pandoc reads the Markdown into its document tree (JSON); this
// module walks that tree once:
//  - a footnote referenced again is the same note, not a copy of it;
//  - pictures come only from files the caller allows; the others, remote
//    ones included, are left out (their description stays) and named;
//  - raw HTML that would make a converter load something is left out too;
//  - runs of Latin text in a Chinese document carry their own language;
//  - a diagram's code becomes the picture the page drew of it, when kept;
//  - for PDF, notes become inline spans that the page engine floats to the
//    foot of their page.
// Pure: the caller answers the questions about files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/format.h"

namespace plumeo::exporter {

using Ast = nlohmann::json;

// A footnote's text is led by the compiler's number between these two
// private-use characters, so repeated references to one note can be told
// from two notes that merely read the same. No text of ours holds them.
inline constexpr std::string_view kMarkOpen = "\uE000", kMarkClose = "\uE001";

// The compiled Markdown with each footnote definition's text led by its mark.
std::string mark_notes(std::string_view compiled);

struct Refine {
  Format format = Format::html;
  bool chinese = false;  // the document's main language is Chinese
  // The file a picture's address names, when it may be embedded: its full
  // path. Nothing: leave it out.
  std::function<std::optional<std::string>(const std::string& src)> picture;
  // The kept drawing (SVG text) of a diagram in `syntax` ("mermaid", "d2").
  std::function<std::optional<std::string>(const std::string& syntax, const std::string& code)> diagram;
};

struct Refined {
  std::vector<std::string> left_out;  // addresses of what was not embedded, in text order, once each
  std::vector<std::string> undrawn;   // diagram syntaxes left as code
  std::vector<std::string> files;     // PDF: the file:// addresses of the pictures it may load
};

Refined refine(Ast& doc, const Refine& how);

}  // namespace plumeo::exporter
