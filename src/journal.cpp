/*
 * Appends events as JSON lines to journal.jsonl in the ".vx" folder beside a document.
 * journal_append returns its own write failure directly, while append_soft parks its failure in
 * one process-wide slot that the next successful journal_append empties and hands over. Writers
 * within the process take turns through path_lock.
 */
#include "journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>

#include "util/fsio.h"
#include "util/log.h"
#include "util/utf8.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;

// Guards the single slot below, which is shared by all documents: a second soft failure overwrites
// one not yet taken.
std::mutex g_last_error_mu;
std::optional<std::string> g_last_error;

bool names_file(const fs::path& p) {
  const fs::path name = p.filename();
  return !name.empty() && name != "." && name != "..";
}

uint64_t now_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge number.
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// The ledger's deepest record: event → "changes" (or "entries") → one change
// → its scalars. Anything deeper is no event of ours.
constexpr int kMaxEventDepth = 3;

// True when `v` holds no container more than `levels` deep (itself counting one).
bool shallow(const nlohmann::json& v, int levels) {
  if (!v.is_structured()) return true;
  // With 3 levels, {"changes":[{"a":1}]} passes: the object is met at 3, the array at 2, the inner
  // object at 1. A container inside that one would arrive here at 0 and fail.
  if (levels == 0) return false;
  for (const auto& child : v) {
    if (!shallow(child, levels - 1)) return false;
  }
  return true;
}

}  // namespace

std::string stem_of(const std::string& path) {
  const fs::path p(path);
  return names_file(p) ? lossy_utf8(p.stem().string()) : "untitled";
}

std::optional<std::string> sidecar_dir(const std::string& doc_path) {
  const fs::path p(doc_path);
  if (!names_file(p)) return std::nullopt;
  // "notes/essay.md" gives "notes/essay.vx". Only the last extension goes, so "essay.md" and
  // "essay.txt" in one folder share a sidecar.
  return (p.parent_path() / (p.stem().string() + ".vx")).string();
}

nlohmann::json event(const std::string& ev, const std::string& node, const nlohmann::json& extra) {
  nlohmann::json e = {{"ts", now_millis()}, {"ev", ev}, {"node", node}};
  if (extra.is_object())
    for (const auto& [k, v] : extra.items()) e[k] = v;
  return e;
}

// Entries are never removed, so equal strings get the same mutex for the life of the process. The
// registry's own lock is released on return, before the caller locks the mutex it got.
std::shared_ptr<std::mutex> path_lock(const std::string& path) {
  static std::mutex registry_mu;
  static std::map<std::string, std::shared_ptr<std::mutex>> registry;
  std::lock_guard lock(registry_mu);
  auto& slot = registry[path];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

std::optional<std::string> append(const std::string& doc_path, const std::vector<nlohmann::json>& values) {
  if (values.empty()) return std::nullopt;
  const std::optional<std::string> dir = sidecar_dir(doc_path);
  if (!dir) return "document has no parent directory";
  if (int err = make_dirs(*dir)) return "cannot create sidecar dir: " + errno_text(err);

  // The lines are built before the lock is taken, which then covers just the open and the write.
  // Invalid UTF-8 is replaced instead of throwing, and line breaks inside strings are escaped, so
  // one value stays one line.
  std::string buf;
  for (const nlohmann::json& v : values)
    buf.append(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).push_back('\n');

  const std::string file = *dir + "/journal.jsonl";
  const std::shared_ptr<std::mutex> mu = path_lock(file);
  std::lock_guard lock(*mu);
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot open journal: " + errno_text(errno);
  const int err = write_all(fd, buf);
  ::close(fd);
  if (err) return "journal write failed: " + errno_text(err);
  return std::nullopt;
}

void append_soft(const std::string& doc_path, const nlohmann::json& record) {
  std::optional<std::string> err = append(doc_path, {record});
  if (!err) return;
  logger("journal")->warn("journal append failed: {}", *err);
  std::lock_guard lock(g_last_error_mu);
  g_last_error = std::move(err);
}

std::optional<std::string> take_last_error() {
  std::lock_guard lock(g_last_error_mu);
  return std::exchange(g_last_error, std::nullopt);
}

std::optional<std::string> atomic_write(const std::string& target, const std::string& /*staging*/,
                                        std::string_view bytes) {
  return replace_file(target, bytes, Links::replace);
}

Result<nlohmann::json> journal_append(const std::string& path, const std::vector<nlohmann::json>& events) {
  for (size_t i = 0; i < events.size(); ++i) {
    if (!events[i].is_object() || !shallow(events[i], kMaxEventDepth))
      return Err{"journal event " + std::to_string(i) + " is not a flat event object"};
  }
  // If this append fails, a parked soft error stays for a later call. An empty list writes nothing
  // but still collects it.
  if (std::optional<std::string> err = append(path, events)) return Err{*err};
  std::optional<std::string> pending = take_last_error();
  return pending ? nlohmann::json(*pending) : nlohmann::json();
}

}  // namespace plumeo
