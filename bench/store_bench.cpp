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
#include <optional>

#include "docgen.h"
#include "edges.h"
#include "memory.h"
#include "store/changes.h"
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

// Book (10 MB, 20,000 sections) and article (100 KB, 200 sections): the
// editing commands' store time and answer size should not grow with the book.
std::string sized_document(int64_t kb) {
  const size_t sections = kb >= 1024 ? 20000 : 200;
  return generate_document({.sections = sections, .bytes = static_cast<size_t>(kb) << 10, .seed = 1});
}

struct Opened {
  Workspace ws;
  DocState store;
  std::vector<std::string> ids;
  uint64_t epoch = 0;
  uint64_t rev = 0;
  explicit Opened(int64_t kb) {
    const Json snap = *doc_open(store, ws.write("doc.md", sized_document(kb)));
    ids = section_ids(snap);
    epoch = snap["epoch"];
    rev = snap["rev"];
  }
};

// The second argument names the held revision: 0 asks for whole snapshots
// (the answer as before change sets), 1 for change sets against it.
std::optional<uint64_t> base(benchmark::State& state, const Opened& doc) {
  return state.range(1) ? std::optional(doc.rev) : std::nullopt;
}

// The answer of one call, its size counted, its revision kept as the next base.
void account(benchmark::State& state, Opened& doc, const Result<Json>& r, size_t& bytes) {
  if (!r) return state.SkipWithError(r.error().c_str());
  bytes = r->dump().size();
  if (r->contains("rev")) doc.rev = (*r)["rev"];
  else if (r->contains("snapshot")) doc.rev = (*r)["snapshot"]["rev"];
}

// What an open book weighs in memory after a few edits and a save, and how
// much of it the per-section caches (each body's links) take.
void BM_OpenDocumentFootprint(benchmark::State& state) {
  for (auto _ : state) {
    Workspace ws;
    const std::string path = ws.write("doc.md", sized_document(state.range(0)));
    const size_t before = allocated_bytes();
    DocState store;
    std::vector<std::string> ids;
    uint64_t epoch = 0, rev = 0;
    {
      const Json snap = *doc_open(store, path);
      ids = section_ids(snap);
      epoch = snap["epoch"];
      rev = snap["rev"];
    }
    for (int i = 0; i < 5; ++i) {
      const Json r = *node_set_body(store, ids[ids.size() / 2], "typed " + std::to_string(i) + "\n", epoch, rev);
      rev = r["snapshot"]["rev"];
    }
    (void)doc_save(store, false, epoch);
    const size_t whole = allocated_bytes() - before;
    const size_t cache = store.locked<size_t>([](std::optional<OpenDoc>& slot) {
      return Result<size_t>(caches(*slot).links.footprint());
    }).value();
    state.counters["document_MB"] = static_cast<double>(whole - cache) / (1 << 20);
    state.counters["caches_MB"] = static_cast<double>(cache) / (1 << 20);
    state.counters["caches_pct"] = 100.0 * static_cast<double>(cache) / static_cast<double>(whole - cache);
  }
}
BENCHMARK(BM_OpenDocumentFootprint)->Arg(10240)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SetBodyOneChar(benchmark::State& state) {
  Opened doc(state.range(0));
  const std::string id = doc.ids[doc.ids.size() / 2];
  const std::string body(doc.store.locked<std::string>([&](std::optional<OpenDoc>& slot) -> Result<std::string> {
    return slot->doc.get(id)->body.str();
  }).value());
  size_t bytes = 0;
  int i = 0;
  // The first edit after opening re-reads the whole document (a loaded tree
  // may not be in canonical order yet); typing is what follows it.
  account(state, doc, node_set_body(doc.store, id, body + " ", doc.epoch, base(state, doc)), bytes);
  for (auto _ : state) {
    const std::string edited = body + (i++ % 2 ? "x" : "");
    account(state, doc, node_set_body(doc.store, id, edited, doc.epoch, base(state, doc)), bytes);
  }
  state.counters["answer_KB"] = static_cast<double>(bytes) / 1024;
  state.counters["section_KB"] = static_cast<double>(body.size()) / 1024;
  // The per-body link lists against the document they serve.
  state.counters["links_cache_KB"] = static_cast<double>(doc.store.locked<size_t>([](std::optional<OpenDoc>& slot) {
    return Result<size_t>(caches(*slot).links.footprint());
  }).value()) / 1024;
}
BENCHMARK(BM_SetBodyOneChar)->ArgsProduct({{100, 10240}, {0, 1}})->Unit(benchmark::kMillisecond);

// The whole-document path a body edit took before it could be read in place:
// the tree written out and read back, every body scanned for the cycle check
// and again for the whole snapshot, which is then encoded.
void BM_SetBodyWholeDocumentPath(benchmark::State& state) {
  Opened doc(state.range(0));
  const Doc tree = doc.store.locked<Doc>([](std::optional<OpenDoc>& slot) { return Result<Doc>(slot->doc); }).value();
  const std::string id = doc.ids[doc.ids.size() / 2];
  const std::string body = tree.get(id)->body.str();
  size_t bytes = 0;
  int i = 0;
  for (auto _ : state) {
    Doc edited = tree;
    edited.get_mut(id)->body = Text(body + (i++ % 2 ? "x" : ""));
    const Doc result = canonicalize(edited, "doc");
    if (embed_cycle(result)) state.SkipWithError("cycle");
    Json s;
    Json& nodes = s["nodes"] = Json::array();
    result.walk(kRootId, [&](const Node& n) { nodes.push_back(node_json(n)); });
    Json& edges = s["edges"] = Json::array();
    for (const Edge& e : scan(result)) edges.push_back(edge_json(e));
    bytes = s.dump().size();
  }
  state.counters["answer_KB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_SetBodyWholeDocumentPath)->Arg(100)->Arg(10240)->Unit(benchmark::kMillisecond);

void BM_Rename(benchmark::State& state) {
  Opened doc(state.range(0));
  size_t bytes = 0;
  int i = 0;
  // As with typing, the first change after opening re-reads the whole document.
  account(state, doc, verb_apply(doc.store, Verb{VerbKind::Rename, doc.ids[0], "first", ""}, doc.epoch, base(state, doc)),
          bytes);
  for (auto _ : state) {
    const Verb v{VerbKind::Rename, doc.ids[doc.ids.size() / 3], "title " + std::to_string(i++), ""};
    account(state, doc, verb_apply(doc.store, v, doc.epoch, base(state, doc)), bytes);
  }
  state.counters["answer_KB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_Rename)->ArgsProduct({{100, 10240}, {0, 1}})->Unit(benchmark::kMillisecond);

// The last section (a leaf) moves to the top level and back under its parent.
void BM_Move(benchmark::State& state) {
  Opened doc(state.range(0));
  const std::string last = doc.ids.back();
  const std::string parent = doc.store.locked<std::string>([&](std::optional<OpenDoc>& slot) {
    return Result<std::string>(slot->doc.get(last)->parent.value_or(std::string(kRootId)));
  }).value();
  size_t bytes = 0;
  int i = 0;
  // As with typing, the first change after opening re-reads the whole document.
  account(state, doc, verb_apply(doc.store, Verb{VerbKind::Move, last, "", parent}, doc.epoch, base(state, doc)),
          bytes);
  for (auto _ : state) {
    const Verb v{VerbKind::Move, last, "", i++ % 2 ? parent : std::string(kRootId)};
    account(state, doc, verb_apply(doc.store, v, doc.epoch, base(state, doc)), bytes);
  }
  state.counters["answer_KB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_Move)->ArgsProduct({{100, 10240}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_DocOpen(benchmark::State& state) {
  Workspace ws;
  const std::string path = ws.write("doc.md", sized_document(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    DocState store;
    Result<Json> r = doc_open(store, path);
    if (!r) state.SkipWithError(r.error().c_str());
    else bytes = r->dump().size();
  }
  state.counters["answer_KB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_DocOpen)->Arg(100)->Arg(10240)->Unit(benchmark::kMillisecond);

// A save after a one-character edit, beside the floor it is measured
// against: write, fsync, rename, folder fsync of the same bytes. The 50 MB
// book shows whether the save's cost stays a fixed share of the floor's.
// The first save after opening is measured on its own (below), so one goes
// before the clock runs: a book's would otherwise weigh on the few timed.
void BM_DocSave(benchmark::State& state) {
  Opened doc(state.range(0));
  const std::string id = doc.ids[doc.ids.size() / 2];
  int i = 0;
  const auto edit = [&] {
    Result<Json> set = node_set_body(doc.store, id, "typed " + std::to_string(i++) + "\n", doc.epoch, doc.rev);
    if (!set) state.SkipWithError(set.error().c_str());
    else doc.rev = (*set)["snapshot"]["rev"];
  };
  edit();
  if (Result<Json> first = doc_save(doc.store, false, doc.epoch); !first) state.SkipWithError(first.error().c_str());
  for (auto _ : state) {
    state.PauseTiming();
    edit();
    state.ResumeTiming();
    Result<Json> r = doc_save(doc.store, false, doc.epoch);
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_DocSave)->Arg(100)->Arg(10240)->Arg(51200)->Unit(benchmark::kMillisecond);

// Opens the file and edits one body; the epoch. The open's answer (a book's
// 14 MB of JSON) goes before the caller's clock runs again.
uint64_t open_and_edit(DocState& store, const std::string& path, benchmark::State& state) {
  const Json snap = *doc_open(store, path);
  const std::vector<std::string> ids = section_ids(snap);
  const uint64_t epoch = snap["epoch"];
  Result<Json> set = node_set_body(store, ids[ids.size() / 2], "typed\n", epoch, std::nullopt);
  if (!set) state.SkipWithError(set.error().c_str());
  return epoch;
}

// The first save after opening: the file is known by the digest of what was
// read, not by text the store wrote, so its check fingerprints the file; and
// every link text is brought up to its target's title.
void BM_FirstSaveAfterOpen(benchmark::State& state) {
  Workspace ws;
  const std::string path = ws.write("doc.md", sized_document(state.range(0)));
  std::optional<DocState> store;
  for (auto _ : state) {
    state.PauseTiming();
    store.emplace();
    const uint64_t epoch = open_and_edit(*store, path, state);
    state.ResumeTiming();
    Result<Json> r = doc_save(*store, false, epoch);
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_FirstSaveAfterOpen)->Arg(100)->Arg(10240)->Unit(benchmark::kMillisecond);

void BM_BareDurableWrite(benchmark::State& state) {
  Workspace ws;
  const std::string text = sized_document(state.range(0));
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
BENCHMARK(BM_BareDurableWrite)->Arg(100)->Arg(10240)->Arg(51200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plumeo::store
