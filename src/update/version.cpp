/*
 * Compares release versions by turning each into a list of numbers and finding the first place
 * where the two lists differ.
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace plumeo::update {
namespace {

uint64_t part_value(std::string_view part) {
  size_t digits = 0;
  while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9') ++digits;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + digits, value);
  return ec == std::errc() ? value : 0;  // none, or out of range
}

std::vector<uint64_t> parts(std::string_view v) {
  std::vector<uint64_t> out;
  for (size_t start = 0;;) {
    const size_t dot = v.find('.', start);
    // A count of npos takes the rest of the string, and a trailing dot adds a last part of 0:
    // "1.2." gives 1, 2, 0.
    out.push_back(part_value(v.substr(start, dot == std::string_view::npos ? dot : dot - start)));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

}  // namespace

// "1.10" beats "1.9" because 10 is greater than 9. Tags need strip_v first, since "v2" has no
// leading digits and would count as 0.
bool version_newer(std::string_view latest, std::string_view current) {
  const std::vector<uint64_t> a = parts(latest), b = parts(current);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::string strip_v(std::string_view tag) {
  const size_t first = tag.find_first_not_of('v');
  return first == std::string_view::npos ? "" : std::string(tag.substr(first));
}

}  // namespace plumeo::update
