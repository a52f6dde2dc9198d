// The pipeline from compiled Markdown to an office format: pandoc reads the
// compiler's Markdown (its footnotes become real footnotes) and writes DOCX,
// ODT, EPUB or standalone HTML; PDF is pandoc's HTML drawn by WeasyPrint.
// Everything happens in memory and in child processes: writing the result
// is the caller's, so nothing half-made ever reaches the target.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "export/format.h"
#include "util/result.h"

namespace plumeo::exporter {

struct Meta {
  std::string title;
  std::string date;        // "YYYY-MM-DD"
  std::string folder;      // the document's folder: relative pictures are found there
  bool promoted = false;   // the title came from the one top-level heading
};

struct Tools {
  std::optional<std::string> pandoc, weasyprint;
};

// The converters on PATH now.
Tools locate_tools();

// Each converter's time limit: far beyond what a book-length essay takes,
// short of hanging an export forever.
inline constexpr std::chrono::minutes kConvertLimit{5};

// The bytes of `markdown` in format `f` (not Markdown). Errors:
// "vx:export-needs-pandoc", "vx:export-needs-weasyprint" (PDF), or
// "vx:export-failed " and the converter's own account of its failure.
Result<std::string> convert(const std::string& markdown, Format f, const Meta& meta, const Tools& tools,
                            std::chrono::milliseconds limit = kConvertLimit);

// An error of this module as an English sentence, for the command line
// (the window shows its own texts for the codes); any other error as it is.
std::string in_words(const std::string& error);

// The day the file was last written, in local time ("YYYY-MM-DD"); today
// when it cannot be looked at.
std::string file_date(const std::string& path);

}  // namespace plumeo::exporter
