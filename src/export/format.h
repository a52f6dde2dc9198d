// The formats a compiled document can be exported to, chosen by the target's
// extension. Markdown is written as compiled; every other format goes
// through pandoc (and PDF further through WeasyPrint).
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace plumeo::exporter {

enum class Format { markdown, docx, odt, epub, html, pdf };

// The format named by the path's extension, in any letter case. Any other
// extension, or none: "vx:export-unknown-format" and the extension.
Result<Format> format_for(std::string_view path);

// The extension without its dot ("docx"), as messages and pandoc name it.
std::string_view extension(Format f);

}  // namespace plumeo::exporter
