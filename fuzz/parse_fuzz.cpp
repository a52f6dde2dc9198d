// Arbitrary bytes into the reader: nothing crashes, the invariants hold, and
// writing then re-reading gives the same tree and text; after an open,
// opening the written text again changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "parse.h"
#include "same_tree.h"

namespace {

using plumeo::fuzzing::same_tree;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  // The abort is what makes the fuzzer record the input as a crash.
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (bool normalize : {true, false}) {
    const plumeo::Doc doc = plumeo::parse_inner(input, "fuzz", normalize);
    if (const plumeo::Status sound = doc.check_invariants(); !sound) fail("invariant", sound.error());
    const std::string text = plumeo::serialize(doc);
    if (!normalize && !doc.rewritten && !doc.roles_repaired && text != input) fail("not byte for byte", text);
    const plumeo::Doc again = plumeo::parse_inner(text, "fuzz", false);
    if (again.rewritten || again.roles_repaired) fail("re-read changed the text", text);
    if (!same_tree(doc, again)) fail("re-read gives another tree", text);
    if (plumeo::serialize(again) != text) fail("second write differs", text);
    // An open's result is what the next open gives: normalization settles in one pass.
    if (!normalize) continue;
    const plumeo::Doc reopened = plumeo::parse_inner(text, "fuzz", true);
    if (reopened.rewritten || reopened.roles_repaired) fail("the next open rewrote the text", text);
    if (!same_tree(doc, reopened)) fail("the next open gives another tree", text);
  }
  return 0;
}
