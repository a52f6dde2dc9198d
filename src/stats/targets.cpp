/*
 * Keeps a document's writing targets and the day's starting count in a small JSON file in its
 * sidecar folder. A caller loads a Targets with read_targets, changes it in memory through
 * start_day or set_target, and must then call write_targets, since neither of those touches the
 * disk. Reading is strict about the file as a whole but lenient about single fields, which fall
 * back to unset or zero.
 */
#include "stats/targets.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "journal.h"
#include "model.h"
#include "util/fsio.h"

namespace plumeo {
namespace {

constexpr uint64_t kMaxTargetsBytes = uint64_t{1} << 20;

std::optional<std::string> targets_path(const std::string& doc_path) {
  const std::optional<std::string> dir = sidecar_dir(doc_path);
  if (!dir) return std::nullopt;
  return *dir + "/targets.json";
}

// Negative numbers, fractions and strings count as absent: 500 gives 500, while -5 and 500.0 give
// nothing.
std::optional<uint64_t> count_at(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

}  // namespace

std::string local_today() {
  const time_t now = time(nullptr);
  struct tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

Result<Targets> read_targets(const std::string& doc_path) {
  const std::optional<std::string> path = targets_path(doc_path);
  if (!path) return Err{"document has no parent directory"};
  struct stat st{};
  // Only a missing file means no targets. lstat does not follow links, so a dangling symlink goes
  // on to read_file instead of passing for an empty answer.
  if (::lstat(path->c_str(), &st) != 0 && errno == ENOENT) return Targets{};
  std::string error;
  const std::optional<std::string> bytes = read_file(*path, error, kMaxTargetsBytes);
  if (!bytes) return Err{"cannot read " + *path + ": " + error};
  const nlohmann::json j = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return Err{"cannot read " + *path + ": not a JSON object"};
  Targets t;
  t.document = count_at(j, "document");
  if (const auto s = j.find("sections"); s != j.end() && s->is_object())
    for (const auto& [id, v] : s->items())
      if (v.is_number_unsigned() && v.get<uint64_t>() > 0) t.sections[id] = v.get<uint64_t>();
  if (const auto d = j.find("today"); d != j.end() && d->is_object()) {
    if (const auto date = d->find("date"); date != d->end() && date->is_string()) t.day = date->get<std::string>();
    // Without a date `day` stays empty, so the next start_day with a real date replaces this
    // start.
    t.day_start = count_at(*d, "start").value_or(0);
  }
  return t;
}

Status write_targets(const std::string& doc_path, const Targets& t) {
  const std::optional<std::string> path = targets_path(doc_path);
  if (!path) return Err{"document has no parent directory"};
  if (const int err = make_dirs(parent_folder(*path))) return Err{"cannot create sidecar dir: " + errno_text(err)};
  // Built from `t` alone: unknown keys in the old file are lost on the next write.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (t.document) j["document"] = *t.document;
  j["sections"] = nlohmann::ordered_json::object();
  for (const auto& [id, n] : t.sections) j["sections"][id] = n;
  j["today"] = {{"date", t.day}, {"start", t.day_start}};
  return atomic_write(*path, j.dump(2) + "\n");
}

bool start_day(Targets& t, const std::string& today, uint64_t count) {
  // Tests for a different day, not a later one, so a clock set back also restarts the count. With
  // a start of 1200, a second call that day with 1500 keeps 1200.
  if (t.day == today) return false;
  t.day = today;
  t.day_start = count;
  return true;
}

void set_target(Targets& t, const std::string& node, uint64_t target) {
  if (node == kRootId) {
    t.document = target > 0 ? std::optional(target) : std::nullopt;
  } else if (target > 0) {
    t.sections[node] = target;
  } else {
    t.sections.erase(node);
  }
}

nlohmann::ordered_json targets_json(const Targets& t) {
  nlohmann::ordered_json sections = nlohmann::ordered_json::object();
  for (const auto& [id, n] : t.sections) sections[id] = n;
  // An unset document target is null here, whereas write_targets leaves the key out.
  return {{"document", t.document ? nlohmann::ordered_json(*t.document) : nlohmann::ordered_json()},
          {"sections", std::move(sections)},
          {"today", {{"date", t.day}, {"start", t.day_start}}}};
}

}  // namespace plumeo
