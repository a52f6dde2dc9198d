// Compile and copy: the text is compiled under the store's lock, so it
// reflects one state of the document.
#include "store/compile_commands.h"

#include "compile.h"
#include "journal.h"
#include "store/commands.h"
#include "util/fsio.h"
#include "util/log.h"

namespace plumeo::store {
namespace {

// The sidecar copies are a convenience for other tools: a failure is logged
// and the preview goes on.
void write_sidecar_copies(const std::string& doc_path, const Compiled& c) {
  const std::optional<std::string> sidecar = sidecar_dir(doc_path);
  if (!sidecar) return;
  const std::string dir = *sidecar + "/compile";
  if (const int err = make_sidecar_dirs(doc_path, dir)) {
    logger("compile")->warn("cannot create {}: {}", dir, errno_text(err));
    return;
  }
  if (Status written = replace_file(dir + "/latest.md", c.text, Links::replace); !written)
    logger("compile")->warn("cannot write {}/latest.md: {}", dir, written.error());
  const std::string map = ranges_json(c.ranges).dump();
  if (Status written = replace_file(dir + "/map.json", map, Links::replace); !written)
    logger("compile")->warn("cannot write {}/map.json: {}", dir, written.error());
}

}  // namespace

Result<Json> doc_compile(DocState& state) {
  return with_open(state, [](OpenDoc& open) -> Result<Json> {
    Compiled c = compile(open.doc);
    write_sidecar_copies(open.path, c);
    append_soft(open.path, event("compile", "root", {{"chars", char_count(c.text)}}));
    return compiled_json(c);
  });
}

Result<Json> doc_compiled_text(DocState& state) {
  return with_open(state, [](OpenDoc& open) -> Result<Json> { return Json(compile(open.doc).text); });
}

}  // namespace plumeo::store
