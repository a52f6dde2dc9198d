/*
 * Keeps a document's journal, one JSON record per line, in a folder beside the document. append()
 * writes and reports its failure to the caller; append_soft() logs a failure and leaves it for
 * take_last_error(). Inside a DeferAppends scope the soft records of that thread are held back and
 * written when the outermost scope ends. The folder's permissions follow the document's, so that
 * the journal of a private document isn't open to others.
 */
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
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

std::mutex g_last_error_mu;
// A single slot for the whole process: a later failure replaces an unread one.
std::optional<std::string> g_last_error;

// This thread's DeferAppends scopes, and the records they hold back.
thread_local int t_defer_depth = 0;
thread_local std::vector<std::pair<std::string, nlohmann::json>> t_deferred;

void soft_failed(std::string err) {
  logger("journal")->warn("journal append failed: {}", err);
  std::lock_guard lock(g_last_error_mu);
  g_last_error = std::move(err);
}

// False for a path such as "notes/" or "..", which has no file name to build on.
bool names_file(const fs::path& p) {
  const fs::path name = p.filename();
  return !name.empty() && name != "." && name != "..";
}

uint64_t now_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives 0; a negative count would turn into a huge unsigned one.
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// The ledger's deepest record: event → "changes" (or "entries") → one change
// → its scalars. Anything deeper is no event of ours.
constexpr int kMaxEventDepth = 3;

// True when `v` holds no container more than `levels` deep (itself counting one).
bool shallow(const nlohmann::json& v, int levels) {
  if (!v.is_structured()) return true;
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

// "/a/essay.md" gives "/a/essay.vx".
std::optional<std::string> sidecar_dir(const std::string& doc_path) {
  const fs::path p(doc_path);
  if (!names_file(p)) return std::nullopt;
  return (p.parent_path() / (p.stem().string() + ".vx")).string();
}

// Keys in `extra` win over the three set here; an `extra` that isn't an object is ignored.
nlohmann::json event(const std::string& ev, const std::string& node, const nlohmann::json& extra) {
  nlohmann::json e = {{"ts", now_millis()}, {"ev", ev}, {"node", node}};
  if (extra.is_object())
    for (const auto& [k, v] : extra.items()) e[k] = v;
  return e;
}

// Entries are never removed, so equal path strings share one mutex for the life of the process.
std::shared_ptr<std::mutex> path_lock(const std::string& path) {
  static std::mutex registry_mu;
  static std::map<std::string, std::shared_ptr<std::mutex>> registry;
  std::lock_guard lock(registry_mu);
  auto& slot = registry[path];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

Status append(const std::string& doc_path, const std::vector<nlohmann::json>& values) {
  if (values.empty()) return {};
  const std::optional<std::string> dir = sidecar_dir(doc_path);
  if (!dir) return Err{"document has no parent directory"};
  if (int err = make_sidecar_dirs(doc_path, *dir)) return Err{"cannot create sidecar dir: " + errno_text(err)};

  // Built before the lock is taken, which keeps the locked part short. Line breaks inside strings
  // are escaped by dump(), so a record stays on one line, and invalid UTF-8 is replaced where it
  // would otherwise throw.
  std::string buf;
  for (const nlohmann::json& v : values)
    buf.append(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).push_back('\n');

  const std::string file = *dir + "/journal.jsonl";
  const std::shared_ptr<std::mutex> mu = path_lock(file);
  // Held over opening and writing, so that records from two threads don't mix.
  std::lock_guard lock(*mu);
  std::string error;
  const int fd = open_for_append(file, new_file_mode(closed_to_others(*dir)), error);
  if (fd < 0) return Err{"cannot open journal: " + error};
  const int err = write_all(fd, buf);
  ::close(fd);
  if (err) return Err{"journal write failed: " + errno_text(err)};
  return {};
}

void append_soft(const std::string& doc_path, const nlohmann::json& record) {
  if (t_defer_depth > 0) {
    t_deferred.emplace_back(doc_path, record);
    return;
  }
  if (Status appended = append(doc_path, {record}); !appended) soft_failed(appended.error());
}

DeferAppends::DeferAppends() { ++t_defer_depth; }

DeferAppends::~DeferAppends() {
  // An inner scope just counts down; the outermost one writes.
  if (--t_defer_depth > 0) return;
  // Moved out first, which leaves the thread's list empty for the next scope.
  auto held = std::exchange(t_deferred, {});
  // An exception leaving a destructor would end the program, so it is turned into a soft failure.
  try {
    // A run of records for one journal goes out in one write.
    for (size_t i = 0; i < held.size();) {
      std::vector<nlohmann::json> run;
      size_t j = i;
      // Only neighbours are joined: records for A, A, B, A make three writes, and each journal
      // keeps its order.
      for (; j < held.size() && held[j].first == held[i].first; ++j) run.push_back(std::move(held[j].second));
      if (Status appended = append(held[i].first, run); !appended) soft_failed(appended.error());
      i = j;
    }
  } catch (const std::exception& e) {
    soft_failed(std::string("cannot write the journal: ") + e.what());
  }
}

// Mode 0600 counts as private, 0640 doesn't, because the group may read it. A missing file isn't
// private either.
bool private_document(const std::string& doc_path) {
  struct stat st {};
  return ::stat(doc_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 044) == 0;
}

int make_sidecar_dirs(const std::string& doc_path, const std::string& folder) {
  const std::optional<std::string> root = sidecar_dir(doc_path);
  // Made first, with the document's privacy rather than its folder's; what
  // make_dirs adds below inherits it. A failure here shows in make_dirs' own.
  if (root) ::mkdir(root->c_str(), new_folder_mode(private_document(doc_path)));
  return make_dirs(folder);
}

// mkdir leaves an existing folder's mode alone, so a folder made while the document was still
// readable by others is narrowed here.
void prepare_sidecar(const std::string& doc_path) {
  const std::optional<std::string> root = sidecar_dir(doc_path);
  if (!root || make_sidecar_dirs(doc_path, *root) != 0 || !private_document(doc_path)) return;
  struct stat st {};
  // Only a real folder of this user's: a link is never followed to be changed.
  if (::lstat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0)
    return;
  // Takes rights away and adds none: 0755 becomes 0700.
  if (::chmod(root->c_str(), st.st_mode & 0700) == 0)
    logger("journal")->info("closed {} to others, as its document is", lossy_utf8(*root));
}

std::optional<std::string> take_last_error() {
  std::lock_guard lock(g_last_error_mu);
  // Reading clears the slot, so a failure is reported once.
  return std::exchange(g_last_error, std::nullopt);
}

Status atomic_write(const std::string& target, std::string_view bytes) {
  return replace_file(target, bytes, Links::replace);
}

// Events are checked before the first is written, so a bad one leaves the journal untouched. On
// success the answer is null, or the text of an earlier soft failure, which may concern another
// document. If this append fails, that earlier failure stays for a later call.
Result<nlohmann::json> journal_append(const std::string& path, const std::vector<nlohmann::json>& events) {
  for (size_t i = 0; i < events.size(); ++i) {
    if (!events[i].is_object() || !shallow(events[i], kMaxEventDepth))
      return Err{"journal event " + std::to_string(i) + " is not a flat event object"};
  }
  if (Status appended = append(path, events); !appended) return Err{appended.error()};
  std::optional<std::string> pending = take_last_error();
  return pending ? nlohmann::json(*pending) : nlohmann::json();
}

}  // namespace plumeo
