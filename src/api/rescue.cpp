/*
 * Moves overdue ledger rows into the document and runs such work periodically on a thread. A pass
 * takes a snapshot of the rows, captures the text of those past their grace time, and only then
 * drops them by key. In that order a crash midway leaves a row in the ledger and does not lose its
 * text.
 */
#include "api/rescue.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <set>

#include "store/commands.h"
#include "util/log.h"

namespace plumeo::api {
namespace {

uint64_t now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

uint64_t age_of(const Json& row, uint64_t now) {
  const auto ts = row.find("ts");
  // A row without a usable time gets the greatest possible age, so it is treated as overdue.
  if (ts == row.end() || !ts->is_number_unsigned()) return now;
  const uint64_t at = ts->get<uint64_t>();
  // A time in the future counts as age 0; the unsigned subtraction would wrap to a huge age.
  return at > now ? 0 : now - at;
}

bool stays(const Json& row, const std::string& own_run, uint64_t now) {
  const auto r = row.find("run");
  const std::string run = r != row.end() && r->is_string() ? r->get<std::string>() : "";
  const uint64_t age = age_of(row, now);
  if (run == own_run) return age <= kOwnRunGraceMs;
  return run_alive(run) && age <= kLiveRunGraceMs;
}

// Captures the row's text; false when it must stay for a later pass.
bool rescue(const Json& row, store::DocState& docs) {
  const auto text = row.find("text");
  // A row without text has nothing to capture, so it counts as done and gets dropped. The caller
  // therefore tests for text separately before reporting a change.
  if (text == row.end() || !text->is_string() || text->get<std::string>().empty()) return true;
  const auto k = row.find("kind");
  const std::string kind = k != row.end() && k->is_string() ? k->get<std::string>() : "idea";
  Result<std::string> id = store::api_capture(docs, text->get<std::string>(), kind);
  if (!id) logger("api")->warn("pending inject not rescued: {}", id.error());
  return id.ok();
}

}  // namespace

bool run_alive(const std::string& run) {
  std::string_view digits = std::string_view(run).substr(0, run.find('-'));
  if (digits.starts_with('+')) digits.remove_prefix(1);
  uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // For "4242-99" the digits are "4242". Zero must be refused because kill would take it as the
  // caller's process group, and larger values would not fit pid_t.
  if (ec != std::errc() || end != digits.data() + digits.size() || pid == 0 || pid > INT32_MAX) return false;
  // EPERM means the process exists but belongs to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool flush_pending_injects(Ledger& ledger, store::DocState& docs) {
  // The rows are read under the locks; captures run without them.
  const std::optional<std::vector<Json>> rows = ledger.rows();
  if (!rows) return false;
  const uint64_t now = now_ms();
  std::set<RowKey> removed;
  bool changed = false;
  for (const Json& row : *rows) {
    if (stays(row, ledger.run(), now)) continue;
    const auto text = row.find("text");
    const bool captures = text != row.end() && text->is_string() && !text->get<std::string>().empty();
    if (!rescue(row, docs)) continue;
    removed.insert(row_key(row));
    changed = changed || captures;
  }
  if (!removed.empty()) ledger.drop(removed);
  return changed;
}

void Janitor::stop() {
  {
    std::lock_guard guard(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // The mutex is already released here, since the thread needs it to leave its wait. The pass
  // itself must not call stop(), as a thread cannot join itself.
  if (thread_.joinable()) thread_.join();
}

void Janitor::start(std::function<void()> pass, std::chrono::milliseconds period) {
  std::lock_guard guard(mu_);
  if (thread_.joinable() || stopping_) return;
  thread_ = std::thread([this, pass = std::move(pass), period] {
    std::unique_lock lock(mu_);
    // The first pass runs after one full period. The lock is released during a pass, so stop() can
    // set the flag meanwhile and then waits for that pass to end.
    while (!cv_.wait_for(lock, period, [this] { return stopping_; })) {
      lock.unlock();
      pass();
      lock.lock();
    }
  });
}

}  // namespace plumeo::api
