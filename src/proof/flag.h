// What proofreading takes and gives: segments of prose to check, and flags
// for what was found. Offsets are UTF-16 code units, the unit the page
// indexes its text in; a flag's key names it for the document's ignore list.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace plumeo::proof {

struct Segment {
  uint32_t from = 0;  // where the text starts in the text it was cut from
  std::string text;
};

struct Flag {
  uint32_t from = 0;
  uint32_t to = 0;  // exclusive
  std::string text;
  std::string kind;  // "spell" or "zh"
  std::vector<std::string> suggestions;
  std::optional<std::string> note;
  std::string key;  // "spell:" + word, or "zh:" + wrong form
  bool operator==(const Flag&) const = default;
};

using IgnoreSet = std::unordered_set<std::string>;

// The flag's JSON form, keys in the order the page reads them.
nlohmann::ordered_json flag_json(const Flag& f);

// By start, then end; equal flags keep their order.
void sort_flags(std::vector<Flag>& flags);

}  // namespace plumeo::proof
