#include "export/convert.h"

#include <sys/stat.h>

#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "export/ast.h"
#include "export/drivers.h"
#include "export/programs.h"
#include "export/reach.h"
#include "export/run.h"
#include "export/style.h"

namespace plumeo::exporter {
namespace {

// CommonMark as the document, the editor and the preview read it, with
// footnotes, pipe tables, strikethrough, checkbox lists, bare links and East
// Asian line breaks. pandoc's other extras (sub- and superscript with "~"
// and "^", smart quotes, math, divs, attributes, definition lists, fancy
// list markers) would read plain prose as markup the preview never shows.
constexpr std::string_view kDialect =
    "commonmark_x+east_asian_line_breaks+autolink_bare_uris-subscript-superscript-smart-tex_math_dollars-raw_tex"
    "-fancy_lists-definition_lists-fenced_divs-bracketed_spans-attributes-implicit_header_references-emoji";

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

std::vector<std::string> writer_args(Format f, const Meta& meta, bool chinese) {
  std::vector<std::string> args = {"--from=json", "--to=" + std::string(pandoc_writer(f)), "--standalone",
                                   "--resource-path=" + (meta.folder.empty() ? "." : meta.folder),
                                   "--metadata=title:" + meta.title, "--metadata=date:" + meta.date};
  // pandoc wraps its HTML at 72 columns, and a line break between two Chinese
  // characters shows as a space in a browser.
  args.push_back("--wrap=none");
  // Office formats take the document's language for Latin script; the
  // Chinese one is set beside it afterwards (drivers.h). Drawn from HTML,
  // the Latin runs carry spans of their own.
  const bool office = f == Format::docx || f == Format::odt;
  args.push_back(std::string("--metadata=lang:") + (chinese && !office ? "zh-CN" : "en-US"));
  if (meta.promoted) args.push_back("--shift-heading-level-by=-1");
  if (f == Format::html || f == Format::pdf || f == Format::epub)
    args.push_back("--variable=header-includes:<style>" + std::string(style_sheet(f)) + "</style>");
  // Pictures go inside the page, so the HTML stands alone; only those
  // export/reach allowed are left to embed. (pandoc 2.19 renamed this
  // --embed-resources.) WeasyPrint loads the same files by their addresses.
  if (f == Format::html) args.push_back("--self-contained");
  return args;
}

Result<std::string> failed(Result<std::string> r) {
  if (r || r.error() == kCancelled) return r;
  return Err{"vx:export-failed " + r.error()};
}

// The folder a long PDF is drawn into in parts, removed on every way out:
// a converter killed midway cannot clean up after itself.
class Staging {
 public:
  Staging() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "plumeo-pdf-XXXXXX").string();
    if (!ec && ::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~Staging() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A converter run for the export `watch` follows: called off with it, and
// its progress lines ("<step> <done> <total>") passed on.
Invocation watched(Invocation inv, const Watch* watch) {
  if (!watch) return inv;
  inv.cancel = &watch->cancelled;
  inv.progress = [watch](std::string_view line) {
    std::istringstream in{std::string(line)};
    std::string step;
    int done = 0, total = 0;
    if (in >> step >> done >> total) watch->step(step, done, total);
  };
  return inv;
}

// The interpreter named by a script's "#!" line.
std::optional<std::string> interpreter_of(const std::string& script) {
  std::ifstream in(script);
  std::string line;
  if (!std::getline(in, line) || !line.starts_with("#!")) return std::nullopt;
  line.erase(0, 2);
  const size_t from = line.find_first_not_of(' ');
  if (from == std::string::npos) return std::nullopt;
  line = line.substr(from, line.find(' ', from) - from);
  if (line.ends_with("/env")) return find_program("python3");
  struct stat st {};
  return ::stat(line.c_str(), &st) == 0 ? std::optional(line) : std::nullopt;
}

// Parts of a long PDF drawn at once: one per core, up to six; eight saved
// only a twentieth of the time on the 1 MB book.
unsigned pdf_parts() { return std::clamp(std::thread::hardware_concurrency(), 1u, 6u); }

// The compiled text in format `f` as pandoc writes it, through its tree and
// export/ast's refinements (reported in `refined`).
Result<std::string> written(const std::string& markdown, Format f, const Meta& meta, const std::string& pandoc,
                            bool chinese, std::chrono::milliseconds limit, Refined& refined, const Watch* watch) {
  if (watch) watch->step("read", 0, 1);
  Result<std::string> tree = failed(run_converter(watched(
      {"pandoc", pandoc, {"--from=" + std::string(kDialect), "--to=json"}, meta.folder, mark_notes(markdown), limit}, watch)));
  if (!tree) return tree;
  Ast ast = Ast::parse(*tree, nullptr, /*allow_exceptions=*/false);
  if (ast.is_discarded()) return Err{"vx:export-failed pandoc gave a document tree that cannot be read"};
  tree->clear();
  std::vector<std::string> roots = {meta.folder.empty() ? "." : meta.folder};
  if (!meta.sidecar.empty()) roots.push_back(meta.sidecar);
  const Refine how{f, chinese, [&](const std::string& src) { return picture_inside(src, roots.front(), roots); },
                   [&](const std::string& syntax, const std::string& code) -> std::optional<std::string> {
                     if (meta.sidecar.empty()) return std::nullopt;
                     return kept_diagram(meta.sidecar, syntax, code);
                   }};
  // Another pandoc may shape its tree otherwise than the one this reads.
  try {
    refined = refine(ast, how);
  } catch (const nlohmann::json::exception& e) {
    return Err{std::string("vx:export-failed pandoc's document tree is not shaped as expected: ") + e.what()};
  }
  if (watch) watch->step("write", 0, 1);
  return failed(run_converter(watched({"pandoc", pandoc, writer_args(f, meta, chinese), meta.folder,
                                       ast.dump(-1, ' ', false, Ast::error_handler_t::replace), limit},
                                      watch)));
}

// The PDF step on a thread of its own, begun before its input is known. It
// is always fed and joined, on every way out of the export.
class Drawer {
 public:
  void start(Invocation inv) {
    inv.later = page_.get_future().share();
    thread_ = std::thread([this, inv = std::move(inv)] { drawn_ = failed(run_converter(inv)); });
  }
  Result<std::string> draw(std::string input) {
    page_.set_value(std::move(input));
    thread_.join();
    return std::move(drawn_);
  }
  ~Drawer() {
    if (thread_.joinable()) (void)draw("\n");
  }

 private:
  std::promise<std::string> page_;
  std::thread thread_;
  Result<std::string> drawn_ = Err{""};
};

}  // namespace

Tools locate_tools() {
  Tools t{find_program("pandoc"), find_program("weasyprint"), std::nullopt, find_program("qpdf")};
  if (t.weasyprint) t.python = interpreter_of(*t.weasyprint);
  if (!t.python) t.python = find_program("python3");
  return t;
}

Result<Exported> convert(const std::string& markdown, Format f, const Meta& meta, const Tools& tools,
                         const Watch* watch, std::chrono::milliseconds limit) {
  if (!tools.pandoc) return Err{"vx:export-needs-pandoc"};
  const bool chinese = has_cjk(markdown);
  const bool retag = chinese && (f == Format::docx || f == Format::odt);
  if (f == Format::pdf && (!tools.weasyprint || !tools.python)) return Err{"vx:export-needs-weasyprint"};
  if (retag && !tools.python) return Err{"vx:export-needs-python"};

  // The PDF's parts' folder is declared before the drawing, so it is
  // removed only once the drawing has ended.
  std::optional<Staging> staging;
  if (f == Format::pdf && (staging.emplace(), staging->path().empty()))
    return Err{"vx:export-failed no folder for the PDF's parts could be made in the temporary folder (TMPDIR or /tmp)"};
  // WeasyPrint's Python takes a while to load itself: it starts now and is
  // fed the pictures it may load and pandoc's HTML once they are known (an
  // empty page, whose drawing is dropped, when anything before fails).
  Drawer drawer;
  if (f == Format::pdf)
    drawer.start(watched({"weasyprint", *tools.python, pdf_args(tools.qpdf.value_or(""), pdf_parts(), staging->path()),
                          meta.folder, "", limit},
                         watch));

  Refined refined;
  Result<std::string> made = written(markdown, f, meta, *tools.pandoc, chinese, limit, refined, watch);
  if (made && retag && watch) watch->step("retag", 0, 1);
  if (made && retag)
    made = failed(
        run_converter(watched({"python", *tools.python, retag_args(f), meta.folder, std::move(*made), limit}, watch)));
  if (made && f == Format::pdf) made = drawer.draw(pdf_input(refined.files, std::move(*made)));
  if (!made) return Err{made.error()};
  return Exported{std::move(*made), std::move(refined.left_out), std::move(refined.undrawn)};
}

std::string in_words(const std::string& error) {
  if (error == "vx:export-needs-pandoc") return "This format needs pandoc (sudo apt install pandoc)";
  if (error == "vx:export-needs-weasyprint") return "PDF export needs WeasyPrint (sudo apt install weasyprint)";
  if (error == "vx:export-needs-python") return "This export needs Python 3 (sudo apt install python3)";
  if (error == kCancelled) return "The export was cancelled; the target file is unchanged";
  constexpr std::string_view kFailed = "vx:export-failed ", kUnknown = "vx:export-unknown-format ",
                             kWrite = "vx:export-write-failed ";
  if (error.starts_with(kFailed)) return "The export failed: " + error.substr(kFailed.size());
  if (error.starts_with(kWrite)) return "The exported file could not be written: " + error.substr(kWrite.size());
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
