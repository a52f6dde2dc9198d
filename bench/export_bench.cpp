// Exporting the 1 MB benchmark document to HTML, DOCX and PDF through the
// real converters (pandoc; pandoc, WeasyPrint and qpdf). Nearly all of the
// time is theirs: this measures what a writer waits for, and shows a
// converter regression or a pipeline that copies too much. The HTML export
// is the PDF's floor, in the same run: the PDF is drawn from that HTML and
// should take at most four times as long: its counter over_html is that
// ratio, against the HTML export of the same run. One iteration each, since
// a run takes seconds (--benchmark_repetitions=3 for a steadier reading).
// The counters at_<step> say when each step began, in seconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "compile.h"
#include "docgen.h"
#include "export/convert.h"
#include "export/title.h"
#include "parse.h"

namespace plumeo {
namespace {

// The last HTML export's time, in seconds: the PDF's floor.
double html_seconds = 0;

void BM_Export(benchmark::State& state) {
  const auto format = static_cast<exporter::Format>(state.range(0));
  const Doc doc = parse_inner(generate_document({.sections = 2000, .bytes = 1 << 20, .seed = 1}), "doc", false);
  const exporter::Titled t = exporter::with_title(doc);
  const std::string text = compile(t.doc).text;
  const exporter::Meta meta{.title = t.title, .date = "2026-01-01", .folder = "/tmp", .sidecar = "", .promoted = t.promoted};
  const exporter::Tools tools = exporter::locate_tools();
  size_t bytes = 0;
  // When each step began, in seconds from the start: where the time goes.
  std::map<std::string, double> began;
  using Clock = std::chrono::steady_clock;
  Clock::time_point start;
  exporter::Watch watch;
  watch.report = [&](std::string_view step, int done, int) {
    if (done == 0) began.try_emplace("at_" + std::string(step), std::chrono::duration<double>(Clock::now() - start).count());
  };
  double took = 0;
  for (auto _ : state) {
    began.clear();
    start = Clock::now();
    Result<exporter::Exported> made = exporter::convert(text, format, meta, tools, &watch);
    if (!made) {
      state.SkipWithError(made.error().c_str());
      return;
    }
    bytes = made->bytes.size();
    took = std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (format == exporter::Format::html) html_seconds = took;
  if (format == exporter::Format::pdf && html_seconds > 0) state.counters["over_html"] = took / html_seconds;
  for (const auto& [step, at] : began) state.counters[step] = at;
  state.counters["input_MB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["output_MB"] = static_cast<double>(bytes) / (1 << 20);
}
// HTML beside PDF: the PDF is drawn from that HTML, and a writer should
// wait at most four times as long for it.
BENCHMARK(BM_Export)
    ->Arg(static_cast<int>(exporter::Format::html))
    ->Arg(static_cast<int>(exporter::Format::docx))
    ->Arg(static_cast<int>(exporter::Format::pdf))
    ->ArgName("format")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace plumeo
