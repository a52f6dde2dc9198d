// Reading and writing whole documents: every verb and every body edit runs a
// write and a re-read of the whole tree, so these are the product's hottest
// paths. Target: the 10 MB, 20,000-section round trip in under 50 ms.
#include <benchmark/benchmark.h>

#include "docgen.h"
#include "parse.h"

namespace plumeo {
namespace {

const std::string& document(size_t mb) {
  static const std::string one = generate_document({.sections = 2000, .bytes = 1 << 20, .seed = 1});
  static const std::string ten = generate_document({.sections = 20000, .bytes = 10 << 20, .seed = 1});
  return mb == 1 ? one : ten;
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = document(static_cast<size_t>(state.range(0)));
  const bool normalize = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(parse_inner(text, "doc", normalize));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->ArgsProduct({{1, 10}, {0, 1}})->ArgNames({"MB", "normalize"})->Unit(benchmark::kMillisecond);

void BM_Serialize(benchmark::State& state) {
  const std::string& text = document(static_cast<size_t>(state.range(0)));
  const Doc doc = parse_inner(text, "doc", false);
  for (auto _ : state) benchmark::DoNotOptimize(serialize(doc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Serialize)->Arg(1)->Arg(10)->ArgName("MB")->Unit(benchmark::kMillisecond);

// What a verb's canonical re-read costs: write the tree, read it back.
void BM_RoundTrip(benchmark::State& state) {
  const std::string& text = document(static_cast<size_t>(state.range(0)));
  const Doc doc = parse_inner(text, "doc", false);
  for (auto _ : state) benchmark::DoNotOptimize(parse_inner(serialize(doc), "doc", false));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RoundTrip)->Arg(1)->Arg(10)->ArgName("MB")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo
