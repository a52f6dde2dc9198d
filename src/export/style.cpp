#include "export/style.h"

namespace plumeo::exporter {

// Latin text takes the Latin serif; Chinese falls through to Noto Serif CJK,
// whose own Latin is the next best match when the Latin face is missing.
std::string_view style_sheet() {
  return R"css(
html, body {
  font-family: "Noto Serif", "Noto Serif CJK SC", "Source Han Serif SC", serif;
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
@page {
  size: A4;
  margin: 25mm 22mm;
  @bottom-center { content: counter(page); font-size: 9pt; color: #555; }
}
@media print {
  html { font-size: 11pt; background-color: white; }
  body { max-width: none; padding: 0; margin: 0; }
}
)css";
}

}  // namespace plumeo::exporter
