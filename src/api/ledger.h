// The pending-inject ledger: text the window has claimed for its cursor but
// not yet saved into the document, kept in "pending-injects.jsonl" beside
// api.json so that a crash between the claim and the save loses nothing.
// Every access takes the process's ledger mutex, then the file lock
// (pending-injects.lock, flock), so a second instance is excluded too.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "util/result.h"

namespace plumeo::api {

using Json = nlohmann::ordered_json;

// "PID-NANOSECONDS": which process claimed a row.
std::string make_run_id();
// The ledger's path; nothing when the configuration folder is unknown.
std::optional<std::string> pending_inject_path();
// Every row that parses; a missing or unreadable file gives none.
std::vector<Json> read_pending_injects(const std::string& path);

// A row's identity: its (`run`, `ticket`) pair.
using RowKey = std::pair<std::string, std::string>;
RowKey row_key(const Json& row);

class Ledger {
 public:
  // `path` nothing: every operation fails or does nothing ("no config dir").
  Ledger(std::optional<std::string> path, std::string run) : path_(std::move(path)), run_(std::move(run)) {}

  const std::string& run() const { return run_; }
  const std::optional<std::string>& path() const { return path_; }

  // Records a claim durably before the window places the text; the error.
  Status record(const std::string& ticket, const Json& payload);
  // Removes this run's row for the ticket (`inject_done`).
  void remove(const std::string& ticket);
  // The rows as they stand, read under the locks (released on return);
  // nothing when the lock could not be taken.
  std::optional<std::vector<Json>> rows();
  // Drops exactly the marked rows; rows added meanwhile stay.
  void drop(const std::set<RowKey>& marked);

 private:
  // Keeps the rows `keep` does not reject; false when the lock failed.
  template <class Keep>
  bool filter(Keep&& keep, const char* lock_warning);

  std::optional<std::string> path_;
  std::string run_;
  std::mutex mu_;
};

}  // namespace plumeo::api
