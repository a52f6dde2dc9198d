// Finding a phrase across the whole document: the writer waits on it after
// every keystroke in the find overlay. Target: the 10 MB document in at most
// 30 ms, for a common word (the cap reached), a rare phrase and a Chinese one.
#include <benchmark/benchmark.h>

#include "docgen.h"
#include "parse.h"
#include "search/count.h"
#include "search/search.h"

namespace plumeo {
namespace {

const Doc& ten_mb() {
  static const Doc doc =
      parse_inner(generate_document({.sections = 20000, .bytes = 10 << 20, .seed = 1}), "doc", false);
  return doc;
}

void run(benchmark::State& state, SearchQuery q) {
  const Doc& doc = ten_mb();
  size_t total = 0;
  for (auto _ : state) {
    const SearchResult r = search_doc(doc, q);
    total = r.total;
    benchmark::DoNotOptimize(r);
  }
  state.counters["matches"] = static_cast<double>(total);
}

void BM_SearchCommonWord(benchmark::State& state) { run(state, {"the"}); }
void BM_SearchCommonWordWhole(benchmark::State& state) { run(state, {"the", false, true}); }
void BM_SearchRarePhrase(benchmark::State& state) { run(state, {"no such phrase anywhere"}); }
void BM_SearchChinese(benchmark::State& state) { run(state, {"论证"}); }
void BM_SearchCaseKept(benchmark::State& state) { run(state, {"The", true}); }
BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommonWordWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRarePhrase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchChinese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCaseKept)->Unit(benchmark::kMillisecond);

// The main line's count, as `plumeo stats` and the back end compute it.
void BM_MainLineCount(benchmark::State& state) {
  const Doc& doc = ten_mb();
  for (auto _ : state) benchmark::DoNotOptimize(main_line_count(doc));
}
BENCHMARK(BM_MainLineCount)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo
