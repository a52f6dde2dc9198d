// The pipeline from compiled Markdown to an office format: pandoc reads the
// compiler's Markdown as CommonMark with footnotes, pipe tables and East
// Asian line breaks (as the editor and the preview read it) into its tree,
// which export/ast refines; pandoc then writes DOCX, ODT, EPUB or standalone
// HTML, and PDF is that HTML drawn by WeasyPrint, which may load nothing
// but what is already inside the page. DOCX and ODT get their languages
// set by script afterwards. Everything happens in memory and in child
// processes: writing the result is the caller's, so nothing half-made ever
// reaches the target.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "export/format.h"
#include "export/watch.h"
#include "util/result.h"

namespace plumeo::exporter {

struct Meta {
  std::string title;
  std::string date;        // "YYYY-MM-DD"
  std::string folder;      // the document's folder: relative pictures are found there
  std::string sidecar;     // its sidecar folder: pictures too, and the kept diagrams
  bool promoted = false;   // the title came from the one top-level heading
};

struct Tools {
  std::optional<std::string> pandoc, weasyprint;
  std::optional<std::string> python;  // the interpreter WeasyPrint runs under
  std::optional<std::string> qpdf;    // joins a long PDF drawn in parts at once
};

struct Exported {
  std::string bytes;
  std::vector<std::string> left_out;  // picture addresses and HTML not embedded
  std::vector<std::string> undrawn;   // diagrams left as code
};

// The converters on PATH now.
Tools locate_tools();

// Each converter's time limit: far beyond what a book-length essay takes,
// short of hanging an export forever.
inline constexpr std::chrono::minutes kConvertLimit{5};

// The bytes of `markdown` in format `f` (not Markdown). Errors:
// "vx:export-needs-pandoc", "vx:export-needs-weasyprint" (PDF, and DOCX or
// ODT of a Chinese text, whose languages are set through its Python),
// "vx:export-failed " and the converter's own account of its failure, or
// "vx:export-cancelled" once `watch` (when given) is called off; its steps
// are reported to it as they begin.
Result<Exported> convert(const std::string& markdown, Format f, const Meta& meta, const Tools& tools,
                         const Watch* watch = nullptr, std::chrono::milliseconds limit = kConvertLimit);

// An error of this module as an English sentence, for the command line
// (the window shows its own texts for the codes); any other error as it is.
std::string in_words(const std::string& error);

// The day the file was last written, in local time ("YYYY-MM-DD"); today
// when it cannot be looked at.
std::string file_date(const std::string& path);

}  // namespace plumeo::exporter
