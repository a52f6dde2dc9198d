// The link scan runs for every snapshot and the title refresh before every
// save, each over the whole document.
#include <benchmark/benchmark.h>

#include "docgen.h"
#include "edges.h"
#include "parse.h"

namespace plumeo {
namespace {

const Doc& document() {
  static const Doc d =
      parse_inner(generate_document({.sections = 20000, .bytes = 10 << 20, .seed = 1}), "doc", false);
  return d;
}

void BM_Scan10MB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(scan(document()));
  state.counters["edges"] = static_cast<double>(scan(document()).size());
}
BENCHMARK(BM_Scan10MB)->Unit(benchmark::kMillisecond);

// Every generated link text differs from its target's title, so the first
// refresh rewrites them all; later ones find nothing to change.
void BM_RefreshLinkTitles10MB(benchmark::State& state) {
  Doc refreshed = document();
  refresh_link_titles(refreshed);
  for (auto _ : state) {
    Doc doc = state.range(0) ? document() : refreshed;
    benchmark::DoNotOptimize(refresh_link_titles(doc));
  }
}
BENCHMARK(BM_RefreshLinkTitles10MB)->Arg(0)->Arg(1)->ArgName("stale")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo
