// Reading a command's argument body: cost must follow the body's size. Each
// size runs beside its floor, the library's parse into a sorted object
// (whose lookups are logarithmic), over the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "app/commands.h"
#include "util/json.h"

namespace plumeo {
namespace {

std::string many_keys(int64_t n) {
  std::string body = "{";
  for (int64_t i = 0; i < n; ++i) body += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  body.back() = '}';
  return body;
}

void BM_ParseBody(benchmark::State& state) {
  const std::string body = many_keys(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(parse_body(body));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseBody)->Arg(40000)->Arg(160000)->ArgName("keys")->Unit(benchmark::kMillisecond);

void BM_ParseBodyFloor(benchmark::State& state) {
  const std::string body = many_keys(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(body));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseBodyFloor)->Arg(40000)->Arg(160000)->ArgName("keys")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo
