/*
 * Writes flags as JSON and puts them in reading order.
 */
#include "proof/flag.h"

#include <algorithm>

namespace plumeo::proof {

nlohmann::ordered_json flag_json(const Flag& f) {
  nlohmann::ordered_json j;
  j["from"] = f.from;
  j["to"] = f.to;
  j["text"] = f.text;
  j["kind"] = f.kind;
  j["suggestions"] = f.suggestions;
  // The key is written even without a note, as null, so every object has the same seven keys.
  j["note"] = f.note ? nlohmann::ordered_json(*f.note) : nlohmann::ordered_json(nullptr);
  j["key"] = f.key;
  return j;
}

void sort_flags(std::vector<Flag>& flags) {
  std::stable_sort(flags.begin(), flags.end(),
                   [](const Flag& a, const Flag& b) { return a.from != b.from ? a.from < b.from : a.to < b.to; });
}

}  // namespace plumeo::proof
