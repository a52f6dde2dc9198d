// A book (50 MB, 100,000 sections) beside an essay (100 KB, 200 sections):
// - the first one-character edit after opening (target: the book's within 3x
//   the essay's), with the second edit beside it, on the file as generated
//   and on the file as the store writes it (in canonical order);
// - the first save after opening beside a bare durable write of the same
//   bytes (target: within 1.3x), with the sidecar's history empty (a first
//   open) and holding the file's version (a book opened again);
// - a real `plumeo serve` holding the book open, edited and saved, then
//   opened, edited and saved again (target: within 5x the file, and no
//   growth the second time), beside what the allocator holds in-process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "docgen.h"
#include "edges.h"
#include "memory.h"
#include "parse.h"
#include "server.h"
#include "store/commands.h"
#include "store/internal.h"
#include "util/fsio.h"
#include "verbs.h"
#include "workspace.h"

namespace plumeo::store {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMB = 1 << 20;

// range(0): 0 the essay, 1 the book; range(1): 0 as generated (its link
// texts stale, aside sections among their siblings), 1 as a save writes it.
const std::string& document(bool book, bool canonical) {
  static std::map<std::pair<bool, bool>, std::string> made;
  std::string& text = made[{book, canonical}];
  if (!text.empty()) return text;
  text = book ? generate_document({.sections = 100000, .bytes = 50 << 20, .seed = 1})
              : generate_document({.sections = 200, .bytes = 100 << 10, .seed = 1});
  if (!canonical) return text;
  Doc written = canonicalize(parse_inner(text, "doc", true), "doc");
  refresh_link_titles(written);
  text = serialize(written);
  return text;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A document opened as the page opens it (a book's outline first), with
// the section in its middle and that section's body.
struct Opened {
  std::unique_ptr<DocState> store = std::make_unique<DocState>();
  std::string id, body;
  uint64_t epoch = 0, rev = 0;

  explicit Opened(const std::string& path) {
    const Json snap = *doc_open(*store, path, true);
    epoch = snap["epoch"];
    rev = snap["rev"];
    const Json& nodes = snap["nodes"];
    id = nodes[nodes.size() / 2]["id"];
    body = store->locked<std::string>([&](std::optional<OpenDoc>& slot) {
      return Result<std::string>(slot->doc.get(id)->body.str());
    }).value();
  }
  Result<Json> edit(const std::string& text) {
    Result<Json> r = node_set_body(*store, id, text, epoch, rev);
    if (r) rev = (*r)["snapshot"]["rev"];
    return r;
  }
};

void BM_FirstEditAfterOpen(benchmark::State& state) {
  Workspace ws;
  const std::string& text = document(state.range(0), state.range(1));
  const std::string path = ws.write("doc.md", text);
  double second = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<Opened>(path);
    state.ResumeTiming();
    Result<Json> first = doc->edit(doc->body + "x");
    state.PauseTiming();
    if (!first) state.SkipWithError(first.error().c_str());
    const auto start = Clock::now();
    Result<Json> next = doc->edit(doc->body + "xy");
    second += ms_since(start);
    if (!next) state.SkipWithError(next.error().c_str());
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["second_ms"] = second / static_cast<double>(state.iterations());
  state.counters["doc_MB"] = static_cast<double>(text.size()) / kMB;
}
BENCHMARK(BM_FirstEditAfterOpen)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What a save is measured against: write, fsync, rename and folder fsync
// of the same bytes.
void durable_write(const std::string& dir, const std::string& text) {
  const std::string target = dir + "/doc.md", staging = target + ".tmp";
  const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  write_all(fd, text);
  ::fsync(fd);
  ::close(fd);
  std::rename(staging.c_str(), target.c_str());
  sync_dir(dir);
}

void BM_BookBareDurableWrite(benchmark::State& state) {
  Workspace ws;
  const std::string& text = document(true, true);
  for (auto _ : state) durable_write(ws.dir, text);
}
BENCHMARK(BM_BookBareDurableWrite)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// range(0): 0 a folder of its own per save (the history empty), 1 the same
// folder throughout (the history holds the version opened). range(1): 0 the
// open's work dropped, so the save does all of it itself (as before that
// work moved to the open); 1 the work done before the save, as when the
// writer reads a while first; 2 the save right after the edit, waiting for it.
void BM_BookFirstSaveAfterOpen(benchmark::State& state) {
  const std::string& text = document(true, true);
  std::optional<Workspace> ws;
  for (auto _ : state) {
    state.PauseTiming();
    if (!ws || !state.range(0)) {
      ws.reset();
      ws.emplace();
    }
    const std::string path = ws->write("doc.md", text);
    auto doc = std::make_unique<Opened>(path);
    if (state.range(1) != 2)
      (void)doc->store->locked<bool>([&](std::optional<OpenDoc>& slot) -> Result<bool> {
        if (state.range(1) == 0) slot->open_work = {};
        else if (slot->open_work.valid()) slot->open_work.wait();
        return true;
      });
    // Dropped work has still written the texts: a history that was empty
    // is made empty again.
    if (state.range(1) == 0 && state.range(0) == 0) std::filesystem::remove_all(ws->dir + "/doc.vx/history");
    if (Result<Json> r = doc->edit(doc->body + "x"); !r) state.SkipWithError(r.error().c_str());
    state.ResumeTiming();
    Result<Json> saved = doc_save(*doc->store, false, doc->epoch);
    state.PauseTiming();
    if (!saved) state.SkipWithError(saved.error().c_str());
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BookFirstSaveAfterOpen)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The page's way through a book: outline first, the bodies in parts, one
// edit, a save; the server's memory after each step. An error, or nothing.
struct Road {
  ProcessMemory opened, bodies, edited, saved;
};
Result<Road> open_edit_save(const Server& server, const std::string& path) {
  httplib::Client c("127.0.0.1", server.port());
  c.set_read_timeout(300, 0);
  const auto fail = [](const char* what, const nlohmann::json& answer) {
    return Err{std::string(what) + ": " + answer.dump().substr(0, 200)};
  };
  Road road;
  const nlohmann::json opened = server.call("doc_open", {{"path", path}, {"outline", true}}, &c);
  if (!opened.contains("ok")) return fail("doc_open", opened);
  road.opened = process_memory(server.pid());
  const nlohmann::json& snap = opened["ok"];
  const uint64_t epoch = snap["epoch"], rev = snap["rev"];
  for (nlohmann::json start = 0; !start.is_null();) {
    const nlohmann::json part = server.call("doc_bodies", {{"epoch", epoch}, {"rev", rev}, {"start", start}}, &c);
    if (!part.contains("ok")) return fail("doc_bodies", part);
    start = part["ok"]["next"];
  }
  road.bodies = process_memory(server.pid());
  const std::string id = snap["nodes"][snap["nodes"].size() / 2]["id"];
  const nlohmann::json set =
      server.call("node_set_body", {{"id", id}, {"body", "typed\n"}, {"epoch", epoch}, {"base", rev}}, &c);
  if (!set.contains("ok")) return fail("node_set_body", set);
  road.edited = process_memory(server.pid());
  const nlohmann::json saved = server.call("doc_save", {{"epoch", epoch}}, &c);
  if (!saved.contains("ok")) return fail("doc_save", saved);
  road.saved = process_memory(server.pid());
  return road;
}

void BM_ServeBookMemory(benchmark::State& state) {
  const std::string& text = document(true, false);
  const double file = static_cast<double>(text.size());
  const auto mb = [](size_t bytes) { return static_cast<double>(bytes) / kMB; };
  for (auto _ : state) {
    Server server;
    const std::string path = server.dir() + "/book.md";
    std::ofstream(path, std::ios::binary) << text;
    const ProcessMemory idle = process_memory(server.pid());
    const Result<Road> once = open_edit_save(server, path);
    if (!once) return state.SkipWithError(once.error().c_str());
    // What the allocator hands back once the writer pauses.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const ProcessMemory settled = process_memory(server.pid());
    const Result<Road> twice = open_edit_save(server, path);
    if (!twice) return state.SkipWithError(twice.error().c_str());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const ProcessMemory settled_again = process_memory(server.pid());
    state.counters["idle_rss_MB"] = mb(idle.rss);
    state.counters["open_rss_MB"] = mb(once->opened.rss);
    state.counters["bodies_rss_MB"] = mb(once->bodies.rss);
    state.counters["edit_rss_MB"] = mb(once->edited.rss);
    state.counters["saved_rss_MB"] = mb(once->saved.rss);
    state.counters["saved_pss_MB"] = mb(once->saved.pss);
    state.counters["x_file"] = static_cast<double>(once->saved.rss) / file;
    state.counters["settled_rss_MB"] = mb(settled.rss);
    state.counters["settled_x_file"] = static_cast<double>(settled.rss) / file;
    state.counters["again_settled_rss_MB"] = mb(settled_again.rss);
    state.counters["again_rss_MB"] = mb(twice->saved.rss);
    state.counters["again_x_file"] = static_cast<double>(twice->saved.rss) / file;
    state.counters["peak_rss_MB"] = mb(twice->saved.peak_rss);
  }
}
BENCHMARK(BM_ServeBookMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same road in this process, as the allocator sees it: what the open
// book holds (allocated), and what the heap keeps around it (resident).
void BM_BookHeapInProcess(benchmark::State& state) {
  Workspace ws;
  const std::string& text = document(true, false);
  const std::string path = ws.write("doc.md", text);
  const double file = static_cast<double>(text.size());
  for (auto _ : state) {
    const HeapFigures before = heap_figures();
    auto doc = std::make_unique<Opened>(path);
    const HeapFigures opened = heap_figures();
    if (Result<Json> r = doc->edit("typed\n"); !r) state.SkipWithError(r.error().c_str());
    const HeapFigures edited = heap_figures();
    if (Result<Json> r = doc_save(*doc->store, false, doc->epoch); !r) state.SkipWithError(r.error().c_str());
    const HeapFigures saved = heap_figures();
    state.counters["open_x_file"] = static_cast<double>(opened.allocated - before.allocated) / file;
    state.counters["edit_x_file"] = static_cast<double>(edited.allocated - before.allocated) / file;
    state.counters["saved_x_file"] = static_cast<double>(saved.allocated - before.allocated) / file;
    state.counters["resident_x_file"] = static_cast<double>(saved.resident - before.resident) / file;
    doc.reset();
    // What outlives the document: the history's index of the book.
    state.counters["closed_x_file"] = static_cast<double>(heap_figures().allocated - before.allocated) / file;
  }
}
BENCHMARK(BM_BookHeapInProcess)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo::store
