// A document and a body edit from arbitrary bytes (the first line names the
// section by walk position, the text up to a NUL byte is the document, the
// rest the new body): the in-place path, when it answers, and the cached
// link scan give exactly what the whole-document path gives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "edges.h"
#include "parse.h"
#include "same_tree.h"
#include "verbs.h"

namespace {

using plumeo::fuzzing::same_tree;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = input.find('\0');
  const std::string_view text = input.substr(0, split);
  const std::string body(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

  plumeo::LinkCache cache;
  const plumeo::Doc doc = plumeo::canonicalize(plumeo::parse_inner(text, "t", true), "t");
  (void)plumeo::scan(doc, cache);
  const std::vector<std::string> order = doc.dfs(plumeo::kRootId);
  const std::string& id = order[data[0] % order.size()];

  plumeo::Doc edited = doc;
  edited.get_mut(id)->body = plumeo::Text(body);
  const plumeo::Doc whole = plumeo::canonicalize(edited, "t");
  if (auto in_place = plumeo::replace_body(doc, id, body)) {
    if (!same_tree(whole, *in_place)) fail("the in-place edit gives another tree");
    if (plumeo::serialize(whole) != plumeo::serialize(*in_place)) fail("the in-place edit gives another text");
  }
  if (plumeo::scan(whole) != plumeo::scan(whole, cache)) fail("the cached scan gives other edges");
  if (plumeo::embed_cycle(whole) != plumeo::embed_cycle(whole, cache)) fail("the cached cycle check disagrees");
  return 0;
}
