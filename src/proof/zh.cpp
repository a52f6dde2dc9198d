#include "proof/zh.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "proof/builtin.h"
#include "util/folders.h"
#include "util/fsio.h"
#include "util/log.h"

namespace plumeo::proof {
namespace {

// Far more than any hand-kept table; a bigger file is not one.
constexpr uint64_t kMaxUserFileBytes = uint64_t{8} << 20;

std::vector<Confusion> user_entries() {
  const std::optional<std::string> path = user_table_path();
  if (!path) return {};
  struct stat st;
  // Only a missing file is passed over silently; any other stat failure goes on to read_file,
  // whose error is logged.
  if (::stat(path->c_str(), &st) != 0 && errno == ENOENT) return {};  // the usual case: no file of the user's
  std::string error;
  const std::optional<std::string> text = read_file(*path, error, kMaxUserFileBytes);
  if (!text) {
    logger("proof")->warn("confusion table {} not read: {}", *path, error);
    return {};
  }
  ParsedList parsed = parse_list(*text);
  if (parsed.skipped)
    logger("proof")->warn("confusion table {}: {} lines skipped (not entries, not UTF-8 or longer than {} bytes)",
                          *path, parsed.skipped, kMaxLineBytes);
  return std::move(parsed.entries);
}

}  // namespace

std::optional<std::string> user_table_path() {
  const std::optional<std::string> folder = config_folder();
  if (!folder) return std::nullopt;
  return *folder + "/confusions.txt";
}

Table build_table() { return make_table(parse_list(builtin_list()).entries, user_entries()); }

std::shared_ptr<const Table> TableHolder::current() {
  {
    std::shared_lock lock(mutex_);
    if (table_) return table_;
  }
  auto fresh = std::make_shared<const Table>(build_table());
  std::unique_lock lock(mutex_);
  // Two first callers may both build; the one that locks later finds a table and returns that one,
  // so a reload in between is not overwritten either.
  if (!table_) table_ = std::move(fresh);
  return table_;
}

void TableHolder::reload() {
  auto fresh = std::make_shared<const Table>(build_table());
  std::unique_lock lock(mutex_);
  table_.swap(fresh);
  // The old table goes when its last reader lets go, outside the lock.
  lock.unlock();
}

TableHolder& zh_tables() {
  // The language guarantees that concurrent first calls construct this once.
  static TableHolder holder;
  return holder;
}

}  // namespace plumeo::proof
