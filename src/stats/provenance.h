// Where the prose came from: the characters inserted into bodies, read back
// from the document's journal, per source and per day. The journal is outside
// input (another copy of the program, an editor, a broken disk may have
// written it): a line that cannot be read is skipped and counted, never fatal.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace plumeo {

// Sources as the page names them: "typed-self", the paste sources
// ("pasted-ai", "pasted-human", "pasted-reference", "pasted-external"),
// "moved-self", dictation ("dictated-self" and others), "distilled" (from a
// discussion) and "captured" (the capture overlay and the local API).
struct Provenance {
  uint64_t total = 0;
  uint64_t skipped = 0;  // lines that could not be read
  std::map<std::string, uint64_t> by_source;
  std::map<std::string, std::map<std::string, uint64_t>> by_day;  // local "YYYY-MM-DD" → source → chars
};

// Adds one journal line. Lines of other events are no writing and are left
// out; a line that is not a well-formed event is counted as skipped.
void add_journal_line(Provenance& p, std::string_view line);

// The provenance of the journal's text as a whole.
Provenance provenance_of(std::string_view journal);

// Reads the document's journal (none yet: an empty answer). Refuses a journal
// that is not an ordinary file.
Result<Provenance> read_provenance(const std::string& doc_path);

// {"total", "skipped", "bySource": {…}, "byDay": [{"date", "total", "bySource"}]}, days in order.
nlohmann::ordered_json provenance_json(const Provenance& p);

}  // namespace plumeo
