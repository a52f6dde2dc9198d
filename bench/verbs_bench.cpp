// One verb on the 10 MB document, and what the undo stack's 100 kept results
// cost in memory. Target: 100 kept results cost less than twice the
// document's size beyond the document itself.
#include <benchmark/benchmark.h>

#include <random>

#include "docgen.h"
#include "memory.h"
#include "parse.h"
#include "verbs.h"

namespace plumeo {
namespace {

constexpr std::string_view kTitle = "doc";

const std::string& text() {
  static const std::string t = generate_document({.sections = 20000, .bytes = 10 << 20, .seed = 1});
  return t;
}

const Doc& document() {
  static const Doc d = canonicalize(parse_inner(text(), kTitle, false), kTitle);
  return d;
}

const std::vector<std::string>& section_ids() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> all = document().dfs(kRootId);
    all.erase(all.begin());
    return all;
  }();
  return ids;
}

void BM_Rename10MB(benchmark::State& state) {
  const Doc& doc = document();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& id = section_ids()[i++ * 7919 % section_ids().size()];
    Result<Applied> r = apply(doc, Verb{VerbKind::Rename, id, "Renamed", ""}, kTitle);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Rename10MB)->Unit(benchmark::kMillisecond);

// The same rename with a plain re-read and no sharing with the input: the
// cost that canonicalize's sharing step adds or saves.
void BM_Rename10MBPlainReread(benchmark::State& state) {
  const Doc& doc = document();
  size_t i = 0;
  for (auto _ : state) {
    Doc copy = doc;
    Node* n = copy.get_mut(section_ids()[i++ * 7919 % section_ids().size()]);
    n->title = "Renamed";
    rebuild_heading_line(*n);
    benchmark::DoNotOptimize(parse_inner(serialize(copy), kTitle, false));
  }
}
BENCHMARK(BM_Rename10MBPlainReread)->Unit(benchmark::kMillisecond);

Verb mixed_verb(std::mt19937_64& rng, bool rename_only) {
  constexpr VerbKind kKinds[] = {VerbKind::Rename, VerbKind::Status, VerbKind::Aside, VerbKind::Epi,
                                 VerbKind::Add,    VerbKind::Child,  VerbKind::Demote, VerbKind::Promote,
                                 VerbKind::Move,   VerbKind::Wrap,   VerbKind::Merge,  VerbKind::Delete};
  const std::vector<std::string>& ids = section_ids();
  const VerbKind kind = rename_only ? VerbKind::Rename : kKinds[rng() % std::size(kKinds)];
  return Verb{kind, ids[rng() % ids.size()], "Kept " + std::to_string(rng() % 1000), ids[rng() % ids.size()]};
}

// 100 successive results kept alive, as the undo stack keeps them. Sections
// that a delete or merge removed stay out of the id pool's results: such a
// verb is refused with "unknown node" and the previous result is kept again.
void BM_Keep100Results(benchmark::State& state) {
  const bool rename_only = state.range(0) == 0;
  const Doc& doc = document();
  section_ids();  // built before counting: the id pool is no part of the kept results
  for (auto _ : state) {
    std::mt19937_64 rng(7);
    const size_t before = allocated_bytes();
    std::vector<Doc> kept;
    kept.reserve(100);
    Doc current = doc;
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
      Result<Applied> r = apply(current, mixed_verb(rng, rename_only), kTitle);
      if (r) current = std::move(r->doc);
      else ++refused;
      kept.push_back(current);
    }
    const double extra = static_cast<double>(allocated_bytes() - before);
    state.counters["doc_MB"] = static_cast<double>(text().size()) / 1e6;
    state.counters["kept_MB"] = extra / 1e6;
    state.counters["kept_per_doc"] = extra / static_cast<double>(text().size());
    state.counters["refused"] = refused;
  }
}
BENCHMARK(BM_Keep100Results)->Arg(0)->Arg(1)->ArgName("mixed")->Iterations(1)->Unit(benchmark::kMillisecond);

// For comparison: results of plain re-reads share nothing, so each kept one
// costs a whole document. Ten are enough to see it.
void BM_Keep10PlainRereads(benchmark::State& state) {
  const Doc& doc = document();
  for (auto _ : state) {
    const size_t before = allocated_bytes();
    std::vector<Doc> kept;
    for (int i = 0; i < 10; ++i) kept.push_back(parse_inner(serialize(doc), kTitle, false));
    const double extra = static_cast<double>(allocated_bytes() - before);
    state.counters["per_result_MB"] = extra / 10 / 1e6;
  }
}
BENCHMARK(BM_Keep10PlainRereads)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo
