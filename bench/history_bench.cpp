// The history on a book (10 MB, 20,000 sections): after 1,000 saves that
// each change one section, the history folder against the book's size
// (target: at most twice), a save's time beside its floor (BM_DocSave and
// BM_BareDurableWrite in store_bench, run with this: at most 1.5 times), and
// node_history on that history (target: 20 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "docgen.h"
#include "store/commands.h"
#include "store/history.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;

uintmax_t folder_bytes(const std::string& dir) {
  uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

// A book saved 1,000 times, one section changed each time; made once.
struct SavedBook {
  std::string dir, path;
  std::vector<std::string> ids;
  double seconds = 0;
  SavedBook() {
    std::string tmpl = (fs::temp_directory_path() / "plumeo-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    path = dir + "/book.md";
    std::ofstream(path, std::ios::binary) << generate_document({.sections = 20000, .bytes = 10 << 20, .seed = 1});
    {
      // The book as this tool writes it (link texts current, the inbox and
      // graveyard in place), its history then started afresh.
      DocState first;
      const Json opened = *doc_open(first, path);
      if (!doc_save(first, true, opened["epoch"].get<uint64_t>())) std::abort();
    }
    fs::remove_all(dir + "/book.vx");
    DocState store;
    const Json snap = *doc_open(store, path);
    std::map<std::string, std::string> bodies;
    for (const Json& n : snap["nodes"])
      if (n["id"] != "root") {
        ids.push_back(n["id"]);
        bodies[n["id"]] = n["body"];
      }
    const uint64_t epoch = snap["epoch"];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
      const std::string& id = ids[(static_cast<size_t>(i) * 7919) % ids.size()];
      // A writer's edit: a line added to the section's own text.
      const std::string body = bodies[id] += "edit " + std::to_string(i) + "\n";
      if (!node_set_body(store, id, body, epoch) || !doc_save(store, false, epoch)) std::abort();
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  ~SavedBook() { fs::remove_all(dir); }
};

SavedBook& saved_book() {
  static SavedBook book;
  return book;
}

void BM_HistoryAfterThousandSaves(benchmark::State& state) {
  SavedBook& book = saved_book();
  for (auto _ : state) benchmark::DoNotOptimize(folder_bytes(book.dir + "/book.vx/history"));
  const double history = static_cast<double>(folder_bytes(book.dir + "/book.vx/history"));
  const double size = static_cast<double>(fs::file_size(book.path));
  state.counters["history_over_book"] = history / size;
  state.counters["texts_over_book"] = static_cast<double>(fs::file_size(book.dir + "/book.vx/history/texts")) / size;
  state.counters["ms_per_save_with_edit"] = book.seconds;  // 1,000 saves: seconds = ms per save
}
BENCHMARK(BM_HistoryAfterThousandSaves)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NodeHistory(benchmark::State& state) {
  SavedBook& book = saved_book();
  const std::string& id = book.ids[0];
  size_t versions = 0;
  for (auto _ : state) {
    Result<std::vector<history::Version>> v = history::versions(book.path, id);
    if (!v) return state.SkipWithError(v.error().c_str());
    versions = v->size();
  }
  state.counters["versions"] = static_cast<double>(versions);
}
BENCHMARK(BM_NodeHistory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo::store
