// The document store on a large document: the undo stack's memory after 100
// verbs (target: under twice the document's size), a body edit from call to
// finished snapshot, and doc_save against a bare durable write of the same
// bytes (target: within 1.5 times).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "docgen.h"
#include "memory.h"
#include "store/commands.h"
#include "util/fsio.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;

struct Workspace {
  std::string dir;
  Workspace() {
    std::string tmpl = (fs::temp_directory_path() / "plumeo-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
  }
  ~Workspace() { fs::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

std::vector<std::string> section_ids(const Json& snapshot) {
  std::vector<std::string> ids;
  for (const Json& n : snapshot["nodes"])
    if (n["id"] != "root") ids.push_back(n["id"]);
  return ids;
}

void BM_HundredVerbsMemory(benchmark::State& state) {
  Workspace ws;
  const std::string text = generate_document({.sections = 20000, .bytes = 10 << 20, .seed = 1});
  for (auto _ : state) {
    DocState store;
    const std::vector<std::string> ids = section_ids(*doc_open(store, ws.write("big.md", text)));
    const size_t before = allocated_bytes();
    for (int i = 0; i < 100; ++i) {
      Result<Json> r = verb_apply(store, Verb{VerbKind::Rename, ids[i * 197 % ids.size()], std::to_string(i), ""},
                                  std::nullopt);
      if (!r) state.SkipWithError(r.error().c_str());
    }
    state.counters["extra_MB"] = static_cast<double>(allocated_bytes() - before) / (1 << 20);
    state.counters["doc_MB"] = static_cast<double>(text.size()) / (1 << 20);
  }
}
BENCHMARK(BM_HundredVerbsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SetBodyToSnapshot(benchmark::State& state) {
  Workspace ws;
  const std::string text = generate_document({.sections = 20000, .bytes = 10 << 20, .seed = 1});
  DocState store;
  const std::vector<std::string> ids = section_ids(*doc_open(store, ws.write("big.md", text)));
  int i = 0;
  for (auto _ : state) {
    Result<Json> r = node_set_body(store, ids[1000], "typed " + std::to_string(i++) + "\n", std::nullopt);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r->dump());
  }
}
BENCHMARK(BM_SetBodyToSnapshot)->Unit(benchmark::kMillisecond);

void BM_DocSave1MB(benchmark::State& state) {
  Workspace ws;
  const std::string text = generate_document({.sections = 2000, .bytes = 1 << 20, .seed = 2});
  DocState store;
  const Json snap = *doc_open(store, ws.write("doc.md", text));
  const uint64_t epoch = snap["epoch"];
  for (auto _ : state) {
    Result<Json> r = doc_save(store, true, epoch);
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_DocSave1MB)->Unit(benchmark::kMillisecond);

// The floor doc_save is measured against: write, fsync, rename, folder fsync.
void BM_BareDurableWrite1MB(benchmark::State& state) {
  Workspace ws;
  const std::string text = generate_document({.sections = 2000, .bytes = 1 << 20, .seed = 2});
  const std::string target = ws.dir + "/doc.md", staging = target + ".tmp";
  for (auto _ : state) {
    const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    write_all(fd, text);
    ::fsync(fd);
    ::close(fd);
    std::rename(staging.c_str(), target.c_str());
    sync_dir(ws.dir);
  }
}
BENCHMARK(BM_BareDurableWrite1MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo::store
