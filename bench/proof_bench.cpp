// Proofreading: a check runs 600 ms after the writer pauses, over the whole
// open section, and a document pass checks every section in turn.
// Targets: one 100 KB mixed Chinese/English section with no new misspellings
// in ≤ 20 ms; the whole 1 MB document on a warm suggestion cache in ≤ 2 s.
#include <benchmark/benchmark.h>

#include "docgen.h"
#include "parse.h"
#include "proof/check.h"
#include "proof/segment.h"

namespace plumeo {
namespace {

const Doc& document() {
  static const Doc doc =
      parse_inner(generate_document({.sections = 2000, .bytes = 1 << 20, .seed = 7}), "doc", false);
  return doc;
}

// About 100 KB of the document's prose as one section's body, with a known
// confusion and two misspellings (already in the suggestion cache) every 2 KB.
const std::string& section() {
  static const std::string text = [] {
    std::string out;
    size_t next_slip = 0;
    document().walk(kRootId, [&](const Node& n) {
      if (out.size() >= 100 << 10) return;
      out.append(n.body.view());
      if (out.size() >= next_slip) {
        out.append("他做为代表发言，teh point is recieved.\n");
        next_slip = out.size() + 2048;
      }
    });
    return out;
  }();
  return text;
}

size_t check_all(const Doc& doc) {
  size_t flags = 0;
  doc.walk(kRootId, [&](const Node& n) {
    const std::vector<proof::Segment> segments = proof::segment_markdown(n.body.view());
    if (!segments.empty()) flags += proof::proof_check(segments, {}).size();
  });
  return flags;
}

void BM_ProofCheckSection(benchmark::State& state) {
  const std::vector<proof::Segment> segments = proof::segment_markdown(section());
  proof::proof_check(segments, {});  // every misspelling's suggestions are known from here on
  size_t flags = 0;
  for (auto _ : state) flags = proof::proof_check(segments, {}).size();
  state.counters["KB"] = static_cast<double>(section().size()) / 1024;
  state.counters["flags"] = static_cast<double>(flags);
}
BENCHMARK(BM_ProofCheckSection)->Unit(benchmark::kMillisecond);

void BM_ProofDocument(benchmark::State& state) {
  check_all(document());  // warms the suggestion cache
  size_t flags = 0;
  for (auto _ : state) flags = check_all(document());
  state.counters["flags"] = static_cast<double>(flags);
}
BENCHMARK(BM_ProofDocument)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo
