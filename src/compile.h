// The compiler: the main line of the argument as continuous prose. Asides and
// the system's own sections are left out, links become plain text or
// cross-references, footnotes are renumbered and collected at the end, and a
// source map ties every stretch of the output back to its section. Pure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace plumeo {

// One stretch of the compiled text and the node it came from. Offsets count
// UTF-16 code units, the unit in which the front end indexes text.
struct MapRange {
  uint32_t start = 0;
  uint32_t end = 0;  // exclusive
  std::string node;

  bool operator==(const MapRange&) const = default;
};

struct Compiled {
  std::string text;
  std::vector<MapRange> ranges;  // in output order
};

// Never fails and never changes the document.
Compiled compile(const Doc& doc);

// The first way the ranges break their promise, or nothing: they start at 0,
// are not empty, each begins where the last ended (once, before the
// footnotes, after one "\n" they cover not) and the last ends with the text.
Status check_source_map(const Compiled& c);

// {"text", "ranges"}, and the ranges alone as an array of {"start", "end", "node"}.
nlohmann::ordered_json compiled_json(const Compiled& c);
nlohmann::ordered_json ranges_json(const std::vector<MapRange>& ranges);

// Length in UTF-16 code units. Text is valid UTF-8 wherever the store holds
// it; in anything else only lead bytes count.
size_t utf16_length(std::string_view text);
// Number of characters (Unicode scalar values), on the same terms.
size_t char_count(std::string_view text);

}  // namespace plumeo
