// Generates realistic annotated documents for benchmarks and tests: nested
// headings with annotation comments, Chinese and English prose, lists, fenced
// code holding heading-like lines, footnotes and vx:// links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plumeo {

struct DocShape {
  size_t sections = 1000;
  size_t bytes = 1 << 20;  // approximate total size
  uint64_t seed = 1;
  bool crlf = false;
};

std::string generate_document(const DocShape& shape);

}  // namespace plumeo
