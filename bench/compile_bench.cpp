// Compiling the whole document: the preview recompiles after every change
// the writer pauses on. Target: the 10 MB document well under three times
// one canonical round trip (BM_RoundTrip/MB:10).
#include <benchmark/benchmark.h>

#include "compile.h"
#include "docgen.h"
#include "parse.h"

namespace plumeo {
namespace {

const Doc& document(size_t mb) {
  static const Doc one = parse_inner(generate_document({.sections = 2000, .bytes = 1 << 20, .seed = 1}), "doc", false);
  static const Doc ten =
      parse_inner(generate_document({.sections = 20000, .bytes = 10 << 20, .seed = 1}), "doc", false);
  return mb == 1 ? one : ten;
}

void BM_Compile(benchmark::State& state) {
  const Doc& doc = document(static_cast<size_t>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    const Compiled c = compile(doc);
    bytes = c.text.size();
    benchmark::DoNotOptimize(c);
  }
  state.counters["output_MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_Compile)->Arg(1)->Arg(10)->ArgName("MB")->Unit(benchmark::kMillisecond);

// The same 10 MB with no aside: every section is compiled, the worst case.
void BM_CompileNoAsides(benchmark::State& state) {
  Doc doc = document(10);
  for (const std::string& id : doc.dfs(kRootId))
    if (!doc.get(id)->role) doc.get_mut(id)->aside = false;
  for (auto _ : state) benchmark::DoNotOptimize(compile(doc));
}
BENCHMARK(BM_CompileNoAsides)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo
