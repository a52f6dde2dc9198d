// The two small Python programs an export runs, compiled in: one draws
// pandoc's HTML into a PDF with WeasyPrint, allowed to load nothing but the
// data: addresses already inside the page (pictures were embedded under our
// rules, and a page that names anything else must not reach the disk or the
// network while it is drawn), in parts at once for a long document; one sets the languages of a DOCX or ODT by
// script, Latin text English and Chinese text Chinese, which pandoc can
// only set for one script at a time.
#pragma once

#include <string>
#include <vector>

#include "export/format.h"

namespace plumeo::exporter {

// The interpreter's arguments for drawing the HTML on its standard input
// into a PDF on its standard output. A book begins each top-level section
// on a page of its own and is drawn in up to `parts` pieces at once into
// the existing folder `work`, joined by `qpdf` (when that is not empty) into
// one file with one outline. It reports its steps on standard error
// (export/run's progress lines): "draw <done> <total>", "join 0 1".
std::vector<std::string> pdf_args(const std::string& qpdf, unsigned parts, const std::string& work);

// Its standard input: the file:// addresses it may load (anything else but
// data: addresses is refused) on the first line, then the HTML.
std::string pdf_input(const std::vector<std::string>& files, std::string html);

// The interpreter's arguments for rewriting the DOCX or ODT on its standard
// input with the languages by script, onto its standard output.
std::vector<std::string> retag_args(Format f);

}  // namespace plumeo::exporter
