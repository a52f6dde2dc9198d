/*
 * Connects the material functions to the command table and to the store's reanchor hooks. The
 * functions take the store's DocState as their first argument, so no state of their own is created
 * here. Handlers decode arguments, refuse on the first check that fails, and otherwise return what
 * the material function returns. Registration needs services.docs, and it reads
 * services.discussion_rows at that moment.
 */
#include "app/material_commands.h"

#include <cassert>

#include "materials/commands.h"
#include "util/args.h"

namespace plumeo {
namespace {

// Lets a handler read its arguments in a row and test for failure once, before call uses them.
template <class F>
Result<Json> decoded(const ArgReader& r, F&& call) {
  if (r.failed()) return Err{r.error()};
  return call();
}

// Decodes the object nested under "input". kind and anchor are required, the other six fields
// optional. A braced initializer evaluates left to right, so the fields are read in the order
// written, which must match the member order of CollectInput.
Result<materials::CollectInput> read_collect_input(const Json& input) {
  ArgReader r(input, "struct CollectInput");
  materials::CollectInput in{r.string("kind"), r.string("anchor"), r.optional_string("note"),
                             r.optional_string("url"), r.optional_string("title"), r.optional_string("excerpt"),
                             r.optional_string("text"), r.optional_string("cite")};
  return r.finish(std::move(in));
}

}  // namespace

void register_material_commands(CommandTable& t, Services& services) {
  assert(services.docs && "the store registers first");
  // Handlers capture s by reference, which refers to the DocState itself and not to this local
  // name. They stay valid after this function returns, but the DocState must outlive the command
  // table.
  store::DocState& s = *services.docs;
  store::Hooks& hooks = s.hooks();
  hooks.reanchor_materials = materials::reanchor_all;
  hooks.reanchor_material_ids = materials::reanchor_ids;

  // Discussion rows join the list when the discussions module registered first.
  t.add("material_list", {}, [&s, rows = services.discussion_rows](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    // rows was copied when the command was registered; setting services.discussion_rows later does
    // not change this list.
    return materials::material_list(s, rows);
  });
  t.add("material_get", {"id"}, [&s](const Json& a) {
    ArgReader r(a, "struct IdArgs");
    const std::string id = r.string("id");
    return decoded(r, [&] { return materials::material_get(s, id); });
  });
  t.add("material_collect", {"input"}, [&s](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct CollectArgs");
    const Json* input = r.value("input");
    // Two decoding stages: this check covers the outer object and must come before input is
    // dereferenced, and the next one covers the fields inside it.
    if (r.failed()) return Err{r.error()};
    Result<materials::CollectInput> in = read_collect_input(*input);
    if (!in) return Err{in.error()};
    return materials::material_collect(s, *in);
  });
  t.add("material_import_file", {"path", "anchor", "note?"}, [&s](const Json& a) {
    ArgReader r(a, "struct ImportArgs");
    const std::string path = r.path("path"), anchor = r.string("anchor");
    const auto note = r.optional_string("note");
    return decoded(r, [&] { return materials::material_import_file(s, path, anchor, note); });
  });
  t.add("material_update", {"id", "note?", "title?", "cite?", "epoch?"}, [&s](const Json& a) {
    ArgReader r(a, "struct UpdateArgs");
    const std::string id = r.string("id");
    // A field left out stays an empty optional, so material_update can tell it from one sent as an
    // empty string.
    const materials::MaterialEdit edit{r.optional_string("note"), r.optional_string("title"),
                                       r.optional_string("cite")};
    const auto epoch = r.optional_u64("epoch");
    // edit and epoch are captured by reference; that is sound because decoded runs the callback at
    // once.
    return decoded(r, [&] { return materials::material_update(s, id, edit, epoch); });
  });
  t.add("material_reanchor", {"id", "anchor"}, [&s](const Json& a) {
    ArgReader r(a, "struct ReanchorArgs");
    const std::string id = r.string("id"), anchor = r.string("anchor");
    return decoded(r, [&] { return materials::material_reanchor(s, id, anchor); });
  });
  t.add("material_delete", {"id"}, [&s](const Json& a) {
    ArgReader r(a, "struct IdArgs");
    const std::string id = r.string("id");
    return decoded(r, [&] { return materials::material_delete(s, id); });
  });
}

}  // namespace plumeo
