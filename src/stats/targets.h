// Targets and today's progress, kept in the sidecar folder ("targets.json"),
// never in the Markdown: the document's target, per-section targets, and the
// main line's count at the first open of the day, so "today" survives restarts.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "util/result.h"

namespace plumeo {

struct Targets {
  std::optional<uint64_t> document;
  std::map<std::string, uint64_t> sections;
  std::string day;         // local "YYYY-MM-DD" of the first open that day
  uint64_t day_start = 0;  // the main line's count then
};

// The stored targets; a missing file gives none. A file that is not ours to
// read (too big, not ordinary, not JSON) is refused rather than overwritten.
Result<Targets> read_targets(const std::string& doc_path);
Status write_targets(const std::string& doc_path, const Targets& t);

// The first call on a new day takes `count` as the day's start; true when
// that changed anything.
bool start_day(Targets& t, const std::string& today, uint64_t count);

// Sets a target; 0 removes it. "root" names the document.
void set_target(Targets& t, const std::string& node, uint64_t target);

// {"document": n or null, "sections": {id: n}, "today": {"date", "start"}}.
nlohmann::ordered_json targets_json(const Targets& t);

// Today's local date, "YYYY-MM-DD".
std::string local_today();

}  // namespace plumeo
