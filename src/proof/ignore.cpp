/*
 * Loading reads the list without a lock, while adding holds the file's lock across reading,
 * merging and rewriting the whole list.
 */
#include "proof/ignore.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "journal.h"
#include "util/fsio.h"

namespace plumeo::proof {
namespace {

// A list of keys is a few kilobytes; anything far bigger is not ours.
constexpr uint64_t kMaxIgnoreFileBytes = uint64_t{16} << 20;

std::vector<std::string> read_list(const std::string& file) {
  std::string error;
  const std::optional<std::string> bytes = read_file(file, error, kMaxIgnoreFileBytes);
  if (!bytes) return {};
  // With exceptions off, malformed text parses to a discarded value, which is not an array, so the
  // next check catches it too.
  const nlohmann::json j = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (!j.is_array()) return {};
  std::vector<std::string> keys;
  for (const nlohmann::json& k : j) {
    // One element of another type voids the whole list: ["a", 1] reads as empty, not as "a".
    if (!k.is_string()) return {};
    keys.push_back(k.get<std::string>());
  }
  return keys;
}

}  // namespace

std::optional<std::string> ignore_path(const std::string& doc_path) {
  const std::optional<std::string> dir = sidecar_dir(doc_path);
  if (!dir) return std::nullopt;
  return *dir + "/proof-ignore.json";
}

std::vector<std::string> ignore_load(const std::string& doc_path) {
  const std::optional<std::string> file = ignore_path(doc_path);
  return file ? read_list(*file) : std::vector<std::string>{};
}

Result<std::vector<std::string>> ignore_add(const std::string& doc_path, const std::vector<std::string>& keys) {
  const std::optional<std::string> file = ignore_path(doc_path);
  if (!file) return Err{"document has no parent directory"};
  // Locked before the read, so two adds cannot start from the same old list; the pointer is
  // declared first so the mutex outlives its guard.
  const std::shared_ptr<std::mutex> mu = path_lock(*file);
  std::lock_guard lock(*mu);

  std::vector<std::string> list = read_list(*file);
  list.insert(list.end(), keys.begin(), keys.end());
  // unique drops only adjacent repeats, hence the sort: b, a plus b sorts to a, b, b and ends as
  // a, b.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());

  if (const int err = make_dirs(parent_folder(*file))) return Err{"cannot create sidecar dir: " + errno_text(err)};
  const std::string text = nlohmann::json(list).dump(2);
  if (Status written = atomic_write(*file, text); !written) return Err{"cannot write ignore list: " + written.error()};
  return list;
}

}  // namespace plumeo::proof
