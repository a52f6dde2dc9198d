// Our style sheet for the formats that are drawn from HTML (HTML, EPUB and,
// through WeasyPrint, PDF): a Latin serif with Noto Serif CJK for Chinese;
// for PDF alone a printed page with its notes at the foot (an EPUB reader
// refuses page rules). Compiled in, so an export needs no file of ours.
#pragma once

#include <string_view>

#include "export/format.h"

namespace plumeo::exporter {

// The CSS text for `f`; it holds no "<" or "&", so it may stand in a
// <style> element of an XHTML chapter as it is.
std::string_view style_sheet(Format f);

}  // namespace plumeo::exporter
