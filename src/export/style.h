// Our style sheet for the formats that are drawn from HTML (HTML, EPUB and,
// through WeasyPrint, PDF): a Latin serif with Noto Serif CJK for Chinese,
// and a printed page. Compiled in, so an export needs no file of ours.
#pragma once

#include <string_view>

namespace plumeo::exporter {

// The CSS text; it holds no "<" or "&", so it may stand in a <style> element
// of an XHTML chapter as it is.
std::string_view style_sheet();

}  // namespace plumeo::exporter
