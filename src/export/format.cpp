/*
 * Translates between file extensions and export formats through one table that is read in both
 * directions, so the two functions cannot disagree. format_for isolates the extension of the last
 * path component and looks it up; extension searches by format.
 */
#include "export/format.h"

#include <array>
#include <utility>

namespace plumeo::exporter {
namespace {

constexpr std::array<std::pair<std::string_view, Format>, 6> kFormats{{
    {"md", Format::markdown},
    {"docx", Format::docx},
    {"odt", Format::odt},
    {"epub", Format::epub},
    {"html", Format::html},
    {"pdf", Format::pdf},
}};

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

Result<Format> format_for(std::string_view path) {
  // Folders are cut off first so that their dots don't count: "v1.2/essay" has no extension.
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A name that is all extension (".docx") is a hidden file, not a format.
  if (dot == std::string_view::npos || dot == 0) return Err{"vx:export-unknown-format " + std::string(name)};
  const std::string ext = lower_ascii(name.substr(dot + 1));
  for (const auto& [known, format] : kFormats)
    if (ext == known) return format;
  // The message keeps the letter case as typed; "essay." also ends here, with an empty extension.
  return Err{"vx:export-unknown-format ." + std::string(name.substr(dot + 1))};
}

std::string_view extension(Format f) {
  for (const auto& [known, format] : kFormats)
    if (format == f) return known;
  return "md";
}

}  // namespace plumeo::exporter
