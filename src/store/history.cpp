#include "store/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "journal.h"
#include "parse.h"
#include "util/fsio.h"
#include "util/sha256.h"

namespace plumeo::history {

namespace {

using nlohmann::json;

// Digests are held as their 32 bytes: a book's index holds 100,000 of them
// in each table.
struct DigestHash {
  size_t operator()(const Digest& d) const {
    size_t h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
  }
};

// The digest a lowercase hex string names; nothing for any other string.
std::optional<Digest> parse_digest(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  Digest d{};
  for (size_t i = 0; i < 64; ++i) {
    const char c = hex[i];
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return std::nullopt;
    d[i / 2] = static_cast<uint8_t>(d[i / 2] << 4 | v);
  }
  return d;
}

struct Entry {
  std::string id, title;
  Digest digest{};
  uint64_t head = 0;  // bytes of the heading line at the text's start
  uint64_t chars = 0;
};

struct Record {
  int64_t at = 0;
  std::string why;
  std::vector<Entry> set;
  std::optional<std::vector<std::string>> order;
  bool bom = false;
};

struct Span {
  uint64_t offset, size;
};

// One document's history as this process last read or wrote it.
struct Loaded {
  std::mutex mu;
  bool loaded = false;
  off_t texts_size = -1, versions_size = -1, names_size = -1;
  std::unordered_map<Digest, Span, DigestHash> texts;
  std::vector<Record> records;
  std::map<std::pair<std::string, std::string>, std::string> names;
  // The state the records add up to: the newest entry per id (in `records`,
  // keyed by a view of its id), and the order.
  std::unordered_map<std::string_view, const Entry*> state;
  std::vector<std::string> order;
  bool bom = false;
  // The tree last recorded here: the next record diffs against it, so its
  // cost follows the change, not the book.
  std::optional<Doc> last;
  int64_t thinned_at = 0;
  // Counts the changes to `records` and `state`: a record made ready
  // against one generation stands only in it.
  uint64_t generation = 0;
};

// The record of a staged version, made on the staging thread against one
// generation of the history: its line without the time, and the state it
// leaves, so that recording it costs the append.
struct Ready {
  uint64_t generation = 0;
  Record record;
  std::string line_after_at;  // its JSON after `{"at":N,`; empty when there is nothing to record
  std::unordered_map<std::string_view, const Entry*> state;
  std::vector<std::string> order;
};

std::mutex registry_mu;
std::map<std::string, std::shared_ptr<Loaded>> registry;  // guarded by registry_mu

std::shared_ptr<Loaded> loaded_for(const std::string& dir) {
  std::lock_guard lock(registry_mu);
  std::shared_ptr<Loaded>& slot = registry[dir];
  if (!slot) slot = std::make_shared<Loaded>();
  return slot;
}

std::optional<std::string> history_dir(const std::string& doc_path) {
  const std::optional<std::string> side = sidecar_dir(doc_path);
  if (!side) return std::nullopt;
  return *side + "/history";
}

off_t size_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return S_ISREG(st.st_mode) ? st.st_size : 0;
}

size_t code_points(std::string_view s) {
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string read_or_empty(const std::string& path) {
  std::string error;
  return read_file(path, error).value_or("");
}

// Indexes "texts": records "\n@HEX LEN\n" + bytes. A record whose bytes do
// not match its digest is skipped; a torn tail (a kill mid-append) is cut
// off so that the next append starts on a sound record.
void load_texts(Loaded& h, const std::string& file) {
  const std::string all = read_or_empty(file);
  size_t pos = 0;
  while (pos < all.size()) {
    const size_t nl = all.find('\n', pos + 1);
    if (all.compare(pos, 2, "\n@") != 0 || nl == std::string::npos || nl - pos < 68) break;
    const std::optional<Digest> digest = parse_digest(std::string_view(all).substr(pos + 2, 64));
    uint64_t len = 0;
    bool ok = all[pos + 66] == ' ' && nl > pos + 67;
    for (size_t i = pos + 67; ok && i < nl; ++i) {
      ok = all[i] >= '0' && all[i] <= '9' && len < (uint64_t{1} << 40);
      len = len * 10 + static_cast<uint64_t>(all[i] - '0');
    }
    if (!ok || len > all.size() - nl - 1) break;
    if (digest && sha256(std::string_view(all).substr(nl + 1, len)) == *digest) h.texts[*digest] = {nl + 1, len};
    pos = nl + 1 + len;
  }
  if (pos < all.size()) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      if (::ftruncate(fd, static_cast<off_t>(pos)) != 0) pos = all.size();
      ::close(fd);
    }
  }
  h.texts_size = static_cast<off_t>(pos);
}

std::optional<Record> parse_record(const std::string& line, const Loaded& h) {
  const json j = json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("at") || !j["at"].is_number_integer()) return std::nullopt;
  Record r;
  r.at = j["at"].get<int64_t>();
  r.why = j.value("why", "save");
  r.bom = j.value("bom", false);
  if (!j.contains("set") || !j["set"].is_array()) return std::nullopt;
  for (const json& e : j["set"]) {
    if (!e.is_array() || e.size() != 5 || !e[0].is_string() || !e[1].is_string() || !e[2].is_string() ||
        !e[3].is_number_unsigned() || !e[4].is_number_unsigned())
      return std::nullopt;
    const std::optional<Digest> digest = parse_digest(e[2].get_ref<const std::string&>());
    // A record is sound only with every text it names.
    if (!digest || !h.texts.contains(*digest)) return std::nullopt;
    Entry entry{e[0], e[1], *digest, e[3], e[4]};
    r.set.push_back(std::move(entry));
  }
  if (j.contains("order")) {
    if (!j["order"].is_array()) return std::nullopt;
    std::vector<std::string> order;
    for (const json& id : j["order"]) {
      if (!id.is_string()) return std::nullopt;
      order.push_back(id);
    }
    r.order = std::move(order);
  }
  return r;
}

json record_json(const Record& r) {
  json set = json::array();
  for (const Entry& e : r.set) set.push_back(json::array({e.id, e.title, to_hex(e.digest), e.head, e.chars}));
  json j = {{"at", r.at}, {"why", r.why}, {"set", std::move(set)}, {"bom", r.bom}};
  if (r.order) j["order"] = *r.order;
  return j;
}

// Points the state at e, keyed by e's own id: the entry it replaces may go.
void point(std::unordered_map<std::string_view, const Entry*>& state, const Entry& e) {
  auto was = state.extract(e.id);
  if (was.empty()) {
    state.emplace(e.id, &e);
    return;
  }
  was.key() = e.id;
  was.mapped() = &e;
  state.insert(std::move(was));
}

void apply(Loaded& h, const Record& r) {
  for (const Entry& e : r.set) point(h.state, e);
  if (r.order) h.order = *r.order;
  h.bom = r.bom;
}

// Reads the folder again when its files are not as this process left them
// (another process, or a first look).
void refresh(Loaded& h, const std::string& dir) {
  const off_t texts = size_of(dir + "/texts"), versions = size_of(dir + "/versions.jsonl"),
              names = size_of(dir + "/names.jsonl");
  if (h.loaded && texts == h.texts_size && versions == h.versions_size && names == h.names_size) return;
  h.texts.clear();
  h.records.clear();
  h.names.clear();
  h.state.clear();
  h.order.clear();
  h.last.reset();
  ++h.generation;
  load_texts(h, dir + "/texts");
  const std::string lines = read_or_empty(dir + "/versions.jsonl");
  for (size_t pos = 0; pos < lines.size();) {
    size_t nl = lines.find('\n', pos);
    if (nl == std::string::npos) nl = lines.size();
    if (nl > pos)
      if (std::optional<Record> r = parse_record(lines.substr(pos, nl - pos), h)) {
        apply(h, *r);
        h.records.push_back(std::move(*r));
      }
    pos = nl + 1;
  }
  h.versions_size = static_cast<off_t>(lines.size());
  const std::string named = read_or_empty(dir + "/names.jsonl");
  for (size_t pos = 0; pos < named.size();) {
    size_t nl = named.find('\n', pos);
    if (nl == std::string::npos) nl = named.size();
    const json j = json::parse(named.substr(pos, nl - pos), nullptr, false);
    if (j.is_object() && j.value("id", json()).is_string() && j.value("digest", json()).is_string() &&
        j.value("name", json()).is_string()) {
      auto key = std::make_pair(j["id"].get<std::string>(), j["digest"].get<std::string>());
      if (j["name"].get<std::string>().empty()) h.names.erase(key);
      else h.names[key] = j["name"];
    }
    pos = nl + 1;
  }
  h.names_size = static_cast<off_t>(named.size());
  h.loaded = true;
}

// Appends bytes in one write and flushes them; the file's size before.
Result<off_t> append_durably(const std::string& dir, const std::string& file, std::string_view bytes) {
  std::string error;
  const int fd = open_for_append(file, new_file_mode(closed_to_others(dir)), error);
  if (fd < 0) return Err{"cannot open " + file + ": " + error};
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : 0;
  if (!err) err = write_all(fd, bytes);
  if (!err && ::fdatasync(fd) != 0) err = errno;
  ::close(fd);
  if (err) return Err{"cannot write " + file + ": " + errno_text(err)};
  return st.st_size;
}

// Texts to append to "texts", each once and only when the history lacks
// it, with where each lands among the bytes.
struct NewTexts {
  std::string bytes;
  std::unordered_map<Digest, Span, DigestHash> added;

  void add(const Loaded& h, const Digest& digest, const Node& n) {
    if (h.texts.contains(digest) || added.contains(digest)) return;
    const size_t size = n.heading_line.size() + n.body.size();
    bytes += "\n@" + to_hex(digest) + " " + std::to_string(size) + "\n";
    added[digest] = {bytes.size(), size};
    bytes += n.heading_line.view();
    bytes += n.body.view();
  }
  // Appended and flushed, then indexed.
  Status write(Loaded& h, const std::string& dir) {
    if (bytes.empty()) return {};
    Result<off_t> base = append_durably(dir, dir + "/texts", bytes);
    if (!base) return Err{base.error()};
    for (auto& [digest, span] : added) h.texts[digest] = {static_cast<uint64_t>(*base) + span.offset, span.size};
    h.texts_size = *base + static_cast<off_t>(bytes.size());
    return {};
  }
};

Digest text_digest(const Node& n, std::string& scratch) {
  scratch.assign(n.heading_line.view());
  scratch += n.body.view();
  return sha256(scratch);
}

struct Prepared {
  std::string dir;
  std::shared_ptr<Loaded> h;
};

Result<Prepared> open_history(const std::string& doc_path, bool create) {
  const std::optional<std::string> dir = history_dir(doc_path);
  if (!dir) return Err{"document has no parent directory"};
  if (create)
    if (int err = make_sidecar_dirs(doc_path, *dir)) return Err{"cannot create history folder: " + errno_text(err)};
  return Prepared{*dir, loaded_for(*dir)};
}

std::optional<std::string> read_text(const std::string& dir, const Loaded& h, const Digest& digest,
                                     std::string& out) {
  auto it = h.texts.find(digest);
  if (it == h.texts.end()) return "no such version: " + to_hex(digest);
  std::string error;
  const int fd = open_ordinary(dir + "/texts", kMaxReadBytes, error);
  if (fd < 0) return "cannot read history: " + error;
  out.resize(it->second.size);
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(it->second.offset + got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != out.size()) return "cannot read history: the texts file is shorter than its index";
  return std::nullopt;
}

Status thin_locked(Loaded& h, const std::string& dir, int64_t now) {
  std::vector<int64_t> times;
  for (const Record& r : h.records) times.push_back(r.at);
  std::vector<bool> keep = thinning_keeps(times, now);
  // Only a record about to go is looked up in the names.
  for (size_t i = 0; i < h.records.size(); ++i)
    for (size_t k = 0; !keep[i] && k < h.records[i].set.size(); ++k) {
      const Entry& e = h.records[i].set[k];
      if (h.names.contains({e.id, to_hex(e.digest)})) keep[i] = true;
    }
  if (std::find(keep.begin(), keep.end(), false) == keep.end()) return {};
  std::vector<Record> kept;
  std::map<std::string, Entry> pending;
  std::optional<std::vector<std::string>> pending_order;
  for (size_t i = 0; i < h.records.size(); ++i) {
    Record& r = h.records[i];
    if (!keep[i]) {
      for (Entry& e : r.set) pending[e.id] = std::move(e);
      if (r.order) pending_order = std::move(r.order);
      continue;
    }
    for (const Entry& e : r.set) pending.erase(e.id);
    for (auto& [id, e] : pending) r.set.push_back(std::move(e));
    if (!r.order && pending_order) r.order = std::move(pending_order);
    pending.clear();
    pending_order.reset();
    kept.push_back(std::move(r));
  }
  std::string bytes;
  for (const Record& r : kept) bytes += "\n" + record_json(r).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  if (Status written = replace_file(dir + "/versions.jsonl", bytes, Links::replace); !written) {
    // The records were folded in place: the next look reads the files again.
    h.loaded = false;
    h.state.clear();
    ++h.generation;
    return Err{written.error()};
  }
  h.records = std::move(kept);
  h.versions_size = static_cast<off_t>(bytes.size());
  // The entries moved: the state points at them again.
  h.state.clear();
  for (const Record& r : h.records)
    for (const Entry& e : r.set) point(h.state, e);
  ++h.generation;
  return {};
}

}  // namespace

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

// The record of the sections in `touched` that differ from the recorded
// state; `digest(i, node)` and `chars(i, node)` give touched[i]'s. The
// tree's order goes with it when `reshaped` and it differs.
template <class DigestOf, class CharsOf>
Record make_record(const Loaded& h, const Doc& doc, const std::vector<const Node*>& order,
                   const std::vector<const Node*>& touched, bool reshaped, std::string_view why, int64_t at_ms,
                   DigestOf&& digest_of, CharsOf&& chars_of) {
  Record r{at_ms, std::string(why), {}, std::nullopt, doc.had_bom};
  for (size_t i = 0; i < touched.size(); ++i) {
    const Node* n = touched[i];
    const Digest digest = digest_of(i, *n);
    auto was = h.state.find(n->id);
    if (was != h.state.end() && was->second->digest == digest && was->second->title == n->title) continue;
    r.set.push_back({n->id, n->title, digest, n->heading_line.size(), chars_of(i, *n)});
  }
  if (reshaped) {
    std::vector<std::string> ids;
    ids.reserve(order.size());
    for (const Node* n : order) ids.push_back(n->id);
    if (ids != h.order) r.order = std::move(ids);
  }
  return r;
}

// A staged version weighed whole against the recorded state, as a first
// record in this process is: the same entries as a diff would find.
Record record_of(const Loaded& h, const Staged& s, std::string_view why, int64_t at_ms = 0) {
  return make_record(
      h, s.doc, s.order, s.order, true, why, at_ms, [&](size_t i, const Node&) { return s.digests[i]; },
      [&](size_t i, const Node&) { return s.chars[i]; });
}

}  // namespace

std::shared_ptr<Staged> stage(const std::string& doc_path, Doc doc, std::vector<const Node*> order) {
  auto s = std::make_shared<Staged>();
  s->doc = std::move(doc);
  s->order = std::move(order);
  s->digests.reserve(s->order.size());
  s->chars.reserve(s->order.size());
  std::string scratch;
  for (const Node* n : s->order) {
    s->digests.push_back(text_digest(*n, scratch));
    s->chars.push_back(code_points(n->body.view()));
  }
  Result<Prepared> p = open_history(doc_path, true);
  if (!p) return s;
  Loaded& h = *p->h;
  std::lock_guard lock(h.mu);
  refresh(h, p->dir);
  NewTexts texts;
  for (size_t i = 0; i < s->order.size(); ++i) texts.add(h, s->digests[i], *s->order[i]);
  // A failed write is the record's to repeat.
  if (!texts.write(h, p->dir)) return s;
  // The previous session's tree, the diff base of a record without a stage,
  // is freed here rather than in the save.
  h.last.reset();
  auto ready = std::make_shared<Ready>();
  ready->generation = h.generation;
  ready->record = record_of(h, *s, "open");
  Record& r = ready->record;
  if (!r.set.empty() || r.order || r.bom != h.bom) {
    const std::string whole = record_json(r).dump(-1, ' ', false, json::error_handler_t::replace);
    const std::string at = "{\"at\":" + std::to_string(r.at) + ",";
    // The time is the save's to set: the keys are sorted, "at" comes first.
    if (whole.starts_with(at)) ready->line_after_at = whole.substr(at.size());
    else return s;
    ready->state = h.state;
    for (const Entry& e : r.set) point(ready->state, e);
    ready->order = r.order ? *r.order : h.order;
  }
  s->ready = std::move(ready);
  return s;
}

Status record(const std::string& doc_path, const Doc& doc, const std::vector<const Node*>& order,
              std::string_view why, int64_t at_ms, Staged* staged) {
  Result<Prepared> p = open_history(doc_path, true);
  if (!p) return Err{p.error()};
  Loaded& h = *p->h;
  std::lock_guard lock(h.mu);
  refresh(h, p->dir);
  const bool use_staged = staged && staged->order == order && staged->digests.size() == order.size();
  std::shared_ptr<Ready> ready = use_staged ? std::static_pointer_cast<Ready>(staged->ready) : nullptr;
  if (ready && (ready->generation != h.generation || why != "open")) ready.reset();
  Record r;
  NewTexts texts;
  if (ready) {
    r = std::move(ready->record);
    r.at = at_ms;
  } else if (use_staged) {
    r = record_of(h, *staged, why, at_ms);
  } else {
    bool reshaped = !h.last.has_value();
    std::vector<const Node*> touched;
    if (h.last)
      doc.diff(*h.last, [&](const Node* old, const Node* now) {
        if (!old || !now || old->children != now->children || old->parent != now->parent) reshaped = true;
        if (now && (!old || !(old->body == now->body) || !(old->heading_line == now->heading_line)))
          touched.push_back(now);
      });
    else
      touched = order;
    std::vector<Digest> digests(touched.size());
    std::string scratch;
    for (size_t i = 0; i < touched.size(); ++i) digests[i] = text_digest(*touched[i], scratch);
    r = make_record(
        h, doc, order, touched, reshaped, why, at_ms, [&](size_t i, const Node&) { return digests[i]; },
        [](size_t, const Node& n) { return uint64_t{code_points(n.body.view())}; });
  }
  h.last = doc;
  if (r.set.empty() && !r.order && r.bom == h.bom) return {};
  if (!ready) {
    for (const Entry& e : r.set) texts.add(h, e.digest, *doc.get(e.id));
    if (Status written = texts.write(h, p->dir); !written) {
      h.last.reset();
      return Err{written.error()};
    }
  }
  // The leading line feed ends whatever a killed writer left half-written.
  const std::string line =
      ready ? "\n{\"at\":" + std::to_string(at_ms) + "," + ready->line_after_at + "\n"
            : "\n" + record_json(r).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  Result<off_t> base = append_durably(p->dir, p->dir + "/versions.jsonl", line);
  if (!base) {
    h.last.reset();
    return Err{base.error()};
  }
  h.versions_size = *base + static_cast<off_t>(line.size());
  if (ready) {
    h.state.swap(ready->state);
    h.order.swap(ready->order);
    h.bom = r.bom;
    staged->ready.reset();
  } else {
    apply(h, r);
  }
  h.records.push_back(std::move(r));
  ++h.generation;
  if (at_ms - h.thinned_at > 10 * 60 * 1000) {
    h.thinned_at = at_ms;
    if (Status err = thin_locked(h, p->dir, at_ms); !err) return err;
  }
  return {};
}

Result<std::vector<Version>> versions(const std::string& doc_path, std::string_view id) {
  Result<Prepared> p = open_history(doc_path, false);
  if (!p) return Err{p.error()};
  Loaded& h = *p->h;
  std::lock_guard lock(h.mu);
  refresh(h, p->dir);
  std::vector<Version> out;
  for (auto r = h.records.rbegin(); r != h.records.rend(); ++r)
    for (const Entry& e : r->set)
      if (e.id == id) {
        std::string hex = to_hex(e.digest);
        auto named = h.names.find({e.id, hex});
        out.push_back({r->at, std::move(hex), e.chars, e.title,
                       named == h.names.end() ? std::nullopt : std::optional<std::string>(named->second)});
      }
  return out;
}

Result<SectionText> get(const std::string& doc_path, std::string_view id, std::string_view digest) {
  Result<Prepared> p = open_history(doc_path, false);
  if (!p) return Err{p.error()};
  Loaded& h = *p->h;
  std::lock_guard lock(h.mu);
  refresh(h, p->dir);
  const std::optional<Digest> wanted = parse_digest(digest);
  for (auto r = h.records.rbegin(); wanted && r != h.records.rend(); ++r)
    for (const Entry& e : r->set)
      if (e.id == id && e.digest == *wanted) {
        std::string text;
        if (auto err = read_text(p->dir, h, e.digest, text)) return Err{*err};
        return SectionText{e.title, text.substr(std::min<size_t>(e.head, text.size()))};
      }
  return Err{"no such version of " + std::string(id) + ": " + std::string(digest)};
}

Result<std::string> document_at(const std::string& doc_path, int64_t at_ms) {
  Result<Prepared> p = open_history(doc_path, false);
  if (!p) return Err{p.error()};
  Loaded& h = *p->h;
  std::lock_guard lock(h.mu);
  refresh(h, p->dir);
  std::unordered_map<std::string, const Entry*> state;
  const std::vector<std::string>* order = nullptr;
  bool bom = false, any = false;
  for (const Record& r : h.records) {
    if (r.at > at_ms) break;
    any = true;
    for (const Entry& e : r.set) state[e.id] = &e;
    if (r.order) order = &*r.order;
    bom = r.bom;
  }
  if (!any || !order) return Err{"no saved version at or before that time"};
  std::vector<Node> nodes;
  nodes.reserve(order->size());
  for (const std::string& id : *order) {
    auto it = state.find(id);
    if (it == state.end()) continue;
    std::string text;
    if (auto err = read_text(p->dir, h, it->second->digest, text)) return Err{*err};
    Node n;
    n.id = id;
    const size_t head = std::min<size_t>(it->second->head, text.size());
    n.heading_line = Text(std::string_view(text).substr(0, head));
    n.body = Text(std::string_view(text).substr(head));
    nodes.push_back(std::move(n));
  }
  std::vector<const Node*> walk;
  for (const Node& n : nodes) walk.push_back(&n);
  return serialize(walk, bom);
}

Result<std::vector<Save>> saves(const std::string& doc_path) {
  Result<Prepared> p = open_history(doc_path, false);
  if (!p) return Err{p.error()};
  Loaded& h = *p->h;
  std::lock_guard lock(h.mu);
  refresh(h, p->dir);
  std::vector<Save> out;
  bool shaped = false;  // a record before the first tree order cannot be rebuilt
  for (const Record& r : h.records) {
    shaped = shaped || r.order.has_value();
    if (!shaped) continue;
    Save s{r.at, 0, std::nullopt};
    for (const Entry& e : r.set) {
      s.sections += e.id != kRootId;  // the text before the first heading is no section
      if (s.name || h.names.empty()) continue;
      if (auto named = h.names.find({e.id, to_hex(e.digest)}); named != h.names.end()) s.name = named->second;
    }
    out.push_back(std::move(s));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

Status name(const std::string& doc_path, std::string_view id, std::string_view digest, std::string_view label) {
  Result<Prepared> p = open_history(doc_path, true);
  if (!p) return Err{p.error()};
  Loaded& h = *p->h;
  std::lock_guard lock(h.mu);
  refresh(h, p->dir);
  bool found = false;
  const std::optional<Digest> wanted = parse_digest(digest);
  for (const Record& r : h.records)
    for (const Entry& e : r.set) found = found || (wanted && e.id == id && e.digest == *wanted);
  if (!found) return Err{"no such version of " + std::string(id) + ": " + std::string(digest)};
  const json j = {{"id", id}, {"digest", digest}, {"name", label}};
  const std::string line = "\n" + j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  Result<off_t> base = append_durably(p->dir, p->dir + "/names.jsonl", line);
  if (!base) return Err{base.error()};
  h.names_size = *base + static_cast<off_t>(line.size());
  if (label.empty()) h.names.erase({std::string(id), std::string(digest)});
  else h.names[{std::string(id), std::string(digest)}] = std::string(label);
  return {};
}

std::vector<bool> thinning_keeps(const std::vector<int64_t>& times, int64_t now) {
  constexpr int64_t minute = 60 * 1000, hour = 60 * minute, day = 24 * hour;
  std::vector<bool> keep(times.size(), false);
  // Buckets as (tier, index); each record of the last hour is a bucket of its own.
  std::pair<int, int64_t> newer{-1, 0};  // the bucket of the last kept, newer record
  for (size_t i = times.size(); i-- > 0;) {
    const int64_t age = now - times[i];
    const int tier = age < hour ? 0 : age < day ? 1 : age < 30 * day ? 2 : 3;
    const int64_t width = tier == 1 ? 10 * minute : tier == 2 ? hour : day;
    const std::pair<int, int64_t> bucket{tier, tier == 0 ? static_cast<int64_t>(i) : times[i] / width};
    keep[i] = i + 1 == times.size() || newer != bucket;
    if (keep[i]) newer = bucket;
  }
  return keep;
}

Status thin(const std::string& doc_path, int64_t now) {
  Result<Prepared> p = open_history(doc_path, false);
  if (!p) return Err{p.error()};
  Loaded& h = *p->h;
  std::lock_guard lock(h.mu);
  refresh(h, p->dir);
  return thin_locked(h, p->dir, now);
}

}  // namespace plumeo::history
