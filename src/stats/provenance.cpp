// Only events that put text into a body count: typing, pastes (dictation
// arrives as a paste with its own source), moves, distills and captures.
// Deletions, undo and redo move no text in from anywhere.
#include "stats/provenance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "compile.h"
#include "journal.h"
#include "util/fsio.h"

namespace plumeo {
namespace {

// A line longer than this is no event of ours; it is skipped unread.
constexpr size_t kMaxLineBytes = size_t{4} << 20;
constexpr size_t kChunkBytes = size_t{1} << 16;

std::optional<std::string> local_day(const nlohmann::json& ts) {
  if (!ts.is_number()) return std::nullopt;
  const double ms = ts.get<double>();
  if (!(ms >= 0 && ms < 253402300800000.0)) return std::nullopt;  // before year 10000
  const time_t secs = static_cast<time_t>(ms / 1000);
  struct tm tm{};
  if (!localtime_r(&secs, &tm)) return std::nullopt;
  char buf[16];
  strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return std::string(buf);
}

// The characters a ledger event inserted, or nothing when its changes are malformed.
std::optional<uint64_t> inserted(const nlohmann::json& e) {
  const auto it = e.find("changes");
  if (it == e.end() || !it->is_array()) return std::nullopt;
  uint64_t n = 0;
  for (const auto& c : *it) {
    if (!c.is_object()) return std::nullopt;
    const auto ins = c.find("insert");
    if (ins == c.end()) continue;
    if (!ins->is_string()) return std::nullopt;
    n += char_count(ins->get_ref<const std::string&>());
  }
  return n;
}

std::string string_or(const nlohmann::json& e, const char* key, std::string fallback) {
  const auto it = e.find(key);
  return it != e.end() && it->is_string() ? it->get<std::string>() : fallback;
}

struct Insert {
  std::string source;
  uint64_t chars;
};

// What the event put into a body: nothing for other events; a string saying
// the line is malformed as the error.
Result<std::optional<Insert>> classify(const nlohmann::json& e) {
  const auto ev = e.find("ev");
  if (ev == e.end() || !ev->is_string()) return Err{"no event name"};
  const std::string& name = ev->get_ref<const std::string&>();
  std::string source;
  if (name == "input") source = string_or(e, "src", "typed-self");
  else if (name == "paste") source = string_or(e, "src", "pasted-external");
  else if (name == "move") source = "moved-self";
  else if (name == "distill") source = "distilled";
  else if (name == "capture") source = "captured";
  else return std::optional<Insert>();
  if (name == "capture") {
    const auto chars = e.find("chars");
    if (chars == e.end() || !chars->is_number_unsigned()) return Err{"capture without chars"};
    return std::optional<Insert>(Insert{source, chars->get<uint64_t>()});
  }
  const std::optional<uint64_t> n = inserted(e);
  if (!n) return Err{"malformed changes"};
  return std::optional<Insert>(Insert{source, *n});
}

}  // namespace

void add_journal_line(Provenance& p, std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  const nlohmann::json e = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!e.is_object()) {
    ++p.skipped;
    return;
  }
  const Result<std::optional<Insert>> what = classify(e);
  if (!what) {
    ++p.skipped;
    return;
  }
  if (!*what || (*what)->chars == 0) return;
  const std::optional<std::string> day = local_day(e.contains("ts") ? e["ts"] : nlohmann::json());
  if (!day) {
    ++p.skipped;
    return;
  }
  const Insert& in = **what;
  p.total += in.chars;
  p.by_source[in.source] += in.chars;
  p.by_day[*day][in.source] += in.chars;
}

Provenance provenance_of(std::string_view journal) {
  Provenance p;
  size_t at = 0;
  while (at < journal.size()) {
    size_t end = journal.find('\n', at);
    if (end == std::string_view::npos) end = journal.size();
    add_journal_line(p, journal.substr(at, end - at));
    at = end + 1;
  }
  return p;
}

Result<Provenance> read_provenance(const std::string& doc_path) {
  const std::optional<std::string> dir = sidecar_dir(doc_path);
  if (!dir) return Err{"document has no parent directory"};
  const std::string path = *dir + "/journal.jsonl";
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return Provenance{};
  std::string error;
  // No size limit on the whole: it is read in chunks, one line at a time.
  const int fd = open_ordinary(path, UINT64_MAX, error);
  if (fd < 0) return Err{"cannot read journal: " + error};
  Provenance p;
  std::string line;
  bool overlong = false;  // the line being read passed kMaxLineBytes
  char buf[kChunkBytes];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return Err{"cannot read journal: " + errno_text(err)};
    }
    if (n == 0) break;
    for (std::string_view chunk(buf, static_cast<size_t>(n)); !chunk.empty();) {
      const size_t nl = chunk.find('\n');
      const std::string_view part = chunk.substr(0, nl);
      if (!overlong && line.size() + part.size() > kMaxLineBytes) overlong = true;
      if (!overlong) line.append(part);
      if (nl == std::string_view::npos) break;
      if (overlong) ++p.skipped;
      else add_journal_line(p, line);
      line.clear();
      overlong = false;
      chunk.remove_prefix(nl + 1);
    }
  }
  ::close(fd);
  if (overlong) ++p.skipped;
  else add_journal_line(p, line);
  return p;
}

nlohmann::ordered_json provenance_json(const Provenance& p) {
  using J = nlohmann::ordered_json;
  const auto sources = [](const std::map<std::string, uint64_t>& m) {
    J o = J::object();
    for (const auto& [k, v] : m) o[k] = v;
    return o;
  };
  J days = J::array();
  for (const auto& [day, m] : p.by_day) {
    uint64_t total = 0;
    for (const auto& [k, v] : m) total += v;
    days.push_back({{"date", day}, {"total", total}, {"bySource", sources(m)}});
  }
  return {{"total", p.total}, {"skipped", p.skipped}, {"bySource", sources(p.by_source)}, {"byDay", std::move(days)}};
}

}  // namespace plumeo
