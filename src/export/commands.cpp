// Export: the text is compiled under the store's lock, so it reflects one
// state of the document. Only a conversion to another format runs after the
// lock is released.
#include "export/commands.h"

#include "compile.h"
#include "export/convert.h"
#include "export/reach.h"
#include "export/title.h"
#include "journal.h"
#include "store/commands.h"
#include "store/disk.h"
#include "util/fsio.h"
#include "util/utf8.h"

namespace plumeo::exporter {
namespace {

using store::OpenDoc;

// Writes the exported bytes and journals the export of `text`. A failure
// is the export's own ("vx:export-write-failed"): the document itself is
// untouched and saved as before, which the save's "vx:write-failed" would
// deny. The answer is the path, or, when something was not embedded,
// {"path", "leftOut"} naming it.
Result<Json> write_export(const std::string& doc_path, const std::string& path, const std::string& text,
                          std::string_view bytes, const std::vector<std::string>& left_out = {}) {
  if (Status written = store::atomic_write(path, bytes, /*check=*/false); !written) {
    constexpr std::string_view kSave = "vx:write-failed ";
    const std::string& err = written.error();
    return Err{"vx:export-write-failed " + (err.starts_with(kSave) ? err.substr(kSave.size()) : err)};
  }
  Json fields = {{"to", lossy_utf8(path)}, {"chars", char_count(text)}};
  Json names = Json::array();
  for (const std::string& what : left_out) names.push_back(lossy_utf8(what));
  if (!left_out.empty()) fields["left_out"] = names;
  append_soft(doc_path, event("export", "root", std::move(fields)));
  if (left_out.empty()) return Json(lossy_utf8(path));
  return Json{{"path", lossy_utf8(path)}, {"leftOut", names}};
}

}  // namespace

Result<Json> doc_export(store::DocState& state, const std::string& path, const Watch* watch) {
  struct Job {
    std::string doc_path, text;
    Format format;
    Meta meta;
  };
  std::optional<Job> job;
  Result<Json> early = store::with_open(state, [&](OpenDoc& open) -> Result<Json> {
    if (store::same_path(path, open.path)) return Err{"vx:export-over-source"};
    const Result<Format> format = format_for(path);
    if (!format) return Err{format.error()};
    if (*format == Format::markdown) {
      const std::string text = compile(open.doc).text;
      return write_export(open.path, path, text, text);
    }
    Titled t = with_title(open.doc);
    job = Job{open.path, compile(t.doc).text, *format,
              {.title = std::move(t.title),
               .date = "",
               .folder = parent_folder(open.path),
               .sidecar = sidecar_dir(open.path).value_or(""),
               .promoted = t.promoted}};
    return Json();
  });
  if (!early || !job) return early;
  // A converter takes seconds: it works on the text compiled under the lock,
  // with the lock released, so the writer goes on editing meanwhile.
  job->meta.date = file_date(job->doc_path);
  const Result<Exported> made = convert(job->text, job->format, job->meta, locate_tools(), watch);
  if (!made) return Err{made.error()};
  // Called off after the last converter ended: still nothing is written.
  if (watch && watch->cancelled) return Err{std::string(kCancelled)};
  std::vector<std::string> left_out = made->left_out;
  // A diagram left as code is named by its fence, in no language of its own.
  for (const std::string& syntax : made->undrawn) left_out.push_back("```" + syntax);
  return write_export(job->doc_path, path, job->text, made->bytes, left_out);
}

Result<Json> doc_keep_diagram(store::DocState& state, const std::string& syntax, const std::string& code,
                              const std::string& svg) {
  constexpr size_t kMaxDrawing = 4u << 20;
  if (syntax != "mermaid" && syntax != "d2") return Err{"not a diagram syntax: " + syntax};
  const size_t start = svg.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || svg.compare(start, 4, "<svg") != 0) return Err{"a drawing is an <svg> element"};
  if (svg.size() > kMaxDrawing) return Err{"a drawing of " + std::to_string(svg.size()) + " bytes is too large to keep"};
  std::optional<std::string> sidecar;
  Result<Json> open = store::with_open(state, [&](OpenDoc& doc) -> Result<Json> {
    sidecar = sidecar_dir(doc.path);
    return Json();
  });
  if (!open || !sidecar) return open;
  const std::string dir = *sidecar + "/" + std::string(kDiagramFolder);
  if (const int err = make_dirs(dir)) return Err{"cannot create " + dir + ": " + errno_text(err)};
  const std::string file = dir + "/" + diagram_file_name(syntax, code);
  // The same drawing kept before: nothing to write.
  if (std::string error; read_file(file, error, kMaxDrawing + 1) == svg) return Json();
  if (Status written = replace_file(file, svg, Links::replace); !written) return Err{written.error()};
  return Json();
}
}  // namespace plumeo::exporter
