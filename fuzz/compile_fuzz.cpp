// Arbitrary bytes read as a document and compiled: nothing crashes, and the
// source map covers the text in order, each range touching the last.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compile.h"
#include "parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const plumeo::Compiled c = plumeo::compile(plumeo::parse_inner(input, "fuzz", /*normalize=*/true));
  if (const plumeo::Status sound = plumeo::check_source_map(c); !sound) {
    std::fprintf(stderr, "source map: %s\n", sound.error().c_str());
    std::abort();
  }
  return 0;
}
