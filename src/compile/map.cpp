// The source map's JSON forms, its check, and the units its offsets count.
#include "compile.h"

namespace plumeo {

// Ranges must tile the text from 0 to its UTF-16 length, in order and none empty, with one
// exception: a single one-unit gap between two ranges. For a text of length 9, [0, 5) and [6, 9)
// pass; a second such gap is an error.
Status check_source_map(const Compiled& c) {
  const size_t length = utf16_length(c.text);
  if (c.ranges.empty()) return length == 0 ? Status() : Status(Err{"text without ranges"});
  const auto fault = [&](size_t i, const std::string& what) {
    const MapRange& r = c.ranges[i];
    return "range " + std::to_string(i) + " [" + std::to_string(r.start) + ", " + std::to_string(r.end) + ") " + what;
  };
  bool gap_seen = false;
  uint32_t at = 0;
  for (size_t i = 0; i < c.ranges.size(); ++i) {
    const MapRange& r = c.ranges[i];
    if (i > 0 && !gap_seen && r.start == at + 1) {
      gap_seen = true;
    } else if (r.start != at) {
      return Err{fault(i, "does not start at " + std::to_string(at))};
    }
    if (r.end <= r.start) return Err{fault(i, "is empty")};
    at = r.end;
  }
  if (at != length) return Err{"ranges end at " + std::to_string(at) + ", the text at " + std::to_string(length)};
  return {};
}

nlohmann::ordered_json ranges_json(const std::vector<MapRange>& ranges) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const MapRange& r : ranges) {
    nlohmann::ordered_json j;
    j["start"] = r.start;
    j["end"] = r.end;
    j["node"] = r.node;
    out.push_back(std::move(j));
  }
  return out;
}

nlohmann::ordered_json compiled_json(const Compiled& c) {
  nlohmann::ordered_json j;
  j["text"] = c.text;
  j["ranges"] = ranges_json(c.ranges);
  return j;
}

// Counts at lead bytes and skips continuation bytes, so U+3000, three bytes long, adds 1 and a
// four-byte emoji adds 2. Expects valid UTF-8.
size_t utf16_length(std::string_view text) {
  size_t n = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;  // four-byte sequences are surrogate pairs
  }
  return n;
}

// Counts code points: a four-byte emoji is 1 here but 2 in utf16_length, so the two must not be
// mixed as offsets.
size_t char_count(std::string_view text) {
  size_t n = 0;
  for (const char ch : text) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

}  // namespace plumeo
