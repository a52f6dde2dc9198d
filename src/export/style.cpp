#include "export/style.h"

namespace plumeo::exporter {
namespace {

// Latin text takes the Latin serif (installed with the CJK face); Chinese
// falls through to Noto Serif CJK, whose own Latin letters are full-width in
// places and so come last.
constexpr std::string_view kScreen = R"css(
html, body {
  font-family: "Liberation Serif", "Noto Serif", "DejaVu Serif", "Noto Serif CJK SC", "Source Han Serif SC", serif;
  line-height: 1.75;
  color: #1a1a1a;
}
html { font-size: 17px; }
body { max-width: 38em; }
:lang(zh) { text-align: justify; }
h1, h2, h3, h4, h5, h6 { line-height: 1.4; font-weight: bold; }
header .title { font-size: 2em; margin-bottom: 0.2em; }
header .date { color: #555; }
blockquote { margin: 1em 0; padding: 0 1.5em; border-left: 3px solid #ccc; color: #444; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #999; padding: 0.3em 0.7em; }
img { max-width: 100%; }
section.footnotes { font-size: 0.9em; }
)css";

// WeasyPrint floats each note span to the foot of the page it is called on
// and numbers calls and notes with the one footnote counter. It ignores
// vertical-align on the call, so the span stands in a <sup> that raises the
// call it leaves behind. (A border or padding on the footnote area makes
// WeasyPrint 57 push every note to a page of its own.)
constexpr std::string_view kPrint = R"css(
html { font-size: 11pt; background-color: white; }
body { max-width: none; padding: 0; margin: 0; }
@page {
  size: A4;
  margin: 25mm 22mm;
  @bottom-center { content: counter(page); font-size: 9pt; color: #555; }
}
sup { line-height: 0; }
.fn { float: footnote; font-size: 9pt; line-height: 1.5; vertical-align: baseline; text-align: left; }
.fn::footnote-marker { content: counter(footnote) ". "; }
)css";

const std::string kPdfSheet = std::string(kScreen) + std::string(kPrint);

}  // namespace

std::string_view style_sheet(Format f) { return f == Format::pdf ? std::string_view(kPdfSheet) : kScreen; }

}  // namespace plumeo::exporter
