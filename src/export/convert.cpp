/*
 * Converts markdown to another format by running outside programs. Pandoc makes every result; for
 * PDF it makes HTML, which WeasyPrint then turns into pages. Failures travel as strings that start
 * with "vx:export-", and in_words turns the known ones into sentences for the user, so the
 * prefixes must match on both sides.
 */
#include "export/convert.h"

#include <sys/stat.h>

#include <ctime>
#include <vector>

#include "export/programs.h"
#include "export/run.h"
#include "export/style.h"

namespace plumeo::exporter {
namespace {

// Any character of the CJK blocks: the document is (partly) Chinese.
bool has_cjk(std::string_view text) {
  // In UTF-8 these values occur only as the first byte of a three-byte character: E3 starts U+3000
  // to U+3FFF, and E4 to E9 start U+4000 to U+9FFF. The bound leaves room for the whole character,
  // so a text of just "中" (E4 B8 AD) is still found at i = 0.
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0xE3 || (b >= 0xE4 && b <= 0xE9)) return true;  // U+3000..U+9FFF
  }
  return false;
}

std::string_view pandoc_writer(Format f) {
  switch (f) {
    case Format::docx: return "docx";
    case Format::odt: return "odt";
    case Format::epub: return "epub3";
    // PDF shares the HTML writer because WeasyPrint takes HTML as its input.
    case Format::html:
    case Format::pdf:
    case Format::markdown: return "html5";
  }
  return "html5";
}

std::vector<std::string> pandoc_args(Format f, const Meta& meta, bool chinese) {
  std::vector<std::string> args = {"--from=markdown", "--to=" + std::string(pandoc_writer(f)), "--standalone",
                                   "--resource-path=" + (meta.folder.empty() ? "." : meta.folder),
                                   "--metadata=title:" + meta.title, "--metadata=date:" + meta.date};
  // pandoc wraps its HTML at 72 columns, and a line break between two Chinese
  // characters shows as a space in a browser.
  args.push_back("--wrap=none");
  if (chinese) args.push_back("--metadata=lang:zh-CN");
  // Moves headings up one level, so a level 2 heading becomes level 1.
  if (meta.promoted) args.push_back("--shift-heading-level-by=-1");
  // EPUB gets the style sheet but not the embedding option below, since an EPUB file is itself a
  // container that holds its pictures.
  if (f == Format::html || f == Format::pdf || f == Format::epub)
    args.push_back("--variable=header-includes:<style>" + std::string(style_sheet()) + "</style>");
  // Pictures go inside the page, so the HTML stands alone and WeasyPrint
  // needs no access to files. (pandoc 2.19 renamed this --embed-resources.)
  if (f == Format::html || f == Format::pdf) args.push_back("--self-contained");
  return args;
}

Result<std::string> failed(Result<std::string> r) {
  if (r) return r;
  return Err{"vx:export-failed " + r.error()};
}

}  // namespace

Tools locate_tools() { return {find_program("pandoc"), find_program("weasyprint")}; }

Result<std::string> convert(const std::string& markdown, Format f, const Meta& meta, const Tools& tools,
                            std::chrono::milliseconds limit) {
  // Both programs are checked before either runs, so a missing WeasyPrint is reported without
  // first waiting for pandoc.
  if (!tools.pandoc) return Err{"vx:export-needs-pandoc"};
  if (f == Format::pdf && !tools.weasyprint) return Err{"vx:export-needs-weasyprint"};
  Result<std::string> made = failed(run_converter(
      {"pandoc", *tools.pandoc, pandoc_args(f, meta, has_cjk(markdown)), meta.folder, markdown, limit}));
  // For PDF, the text made so far is only the HTML that the second run reads. That run is given
  // the full limit again, not what pandoc left of it.
  if (!made || f != Format::pdf) return made;
  // The two dashes make WeasyPrint read standard input and write standard output.
  return failed(run_converter({"weasyprint", *tools.weasyprint, {"--encoding", "utf-8", "-", "-"}, meta.folder,
                               std::move(*made), limit}));
}

std::string in_words(const std::string& error) {
  if (error == "vx:export-needs-pandoc") return "This format needs pandoc (sudo apt install pandoc)";
  if (error == "vx:export-needs-weasyprint") return "PDF export needs WeasyPrint (sudo apt install weasyprint)";
  constexpr std::string_view kFailed = "vx:export-failed ", kUnknown = "vx:export-unknown-format ";
  // The space at the end belongs to the prefix, so substr leaves just the detail that failed()
  // appended.
  if (error.starts_with(kFailed)) return "The export failed: " + error.substr(kFailed.size());
  if (error.starts_with(kUnknown))
    return "Exports are .md, .docx, .odt, .pdf, .epub or .html files, not " + error.substr(kUnknown.size());
  return error;
}

std::string file_date(const std::string& path) {
  struct stat st {};
  // A file that cannot be read by stat gets today's date, so the caller always has one to show.
  const time_t when = ::stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
  std::tm local{};
  localtime_r(&when, &local);
  // The date takes 10 characters and the closing null, 11 of the 16 bytes.
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  return day;
}

}  // namespace plumeo::exporter
