/*
 * Serves the saved history of the open document as JSON. Handlers decode their arguments, ask
 * open_path for the document's path, and pass that path to the history functions, which need
 * nothing else from the store here. A failure at any of these steps ends the call with that step's
 * error, so malformed arguments are reported even when no document is open.
 */
#include "app/history_commands.h"

#include "store/state.h"
#include "util/args.h"

namespace plumeo {
namespace {

// Returns the path as a copy, because the slot may be changed or emptied as soon as the lock is
// released. A null state and a failed require_open both end as an Err, so callers check just one
// result.
Result<std::string> open_path(store::DocState* state) {
  if (!state) return Err{"no document open"};
  return state->locked<std::string>([](std::optional<store::OpenDoc>& slot) -> Result<std::string> {
    Result<store::OpenDoc*> open = store::require_open(slot);
    if (!open) return Err{open.error()};
    return (*open)->path;
  });
}

}  // namespace

// An unnamed version keeps its "name" key with a null value, so entries have the same shape. The
// order of the input is kept; nothing is sorted here.
Json versions_json(const std::vector<history::Version>& versions) {
  Json out = Json::array();
  for (const history::Version& v : versions)
    out.push_back({{"at", v.at},
                   {"digest", v.digest},
                   {"chars", v.chars},
                   {"title", v.title},
                   {"name", v.name ? Json(*v.name) : Json(nullptr)}});
  return out;
}

void register_history_commands(CommandTable& t, Services& services) {
  // The pointer is captured by value in the handlers and may be null; open_path tests it at each
  // call.
  store::DocState* docs = services.docs;
  t.add("node_history", {"id"}, [docs](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct NodeArgs");
    const std::string id = r.string("id");
    if (r.failed()) return Err{r.error()};
    Result<std::string> path = open_path(docs);
    if (!path) return Err{path.error()};
    Result<std::vector<history::Version>> v = history::versions(*path, id);
    if (!v) return Err{v.error()};
    return versions_json(*v);
  });
  t.add("node_history_get", {"id", "digest"}, [docs](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct HistoryGetArgs");
    const std::string id = r.string("id"), digest = r.string("digest");
    if (r.failed()) return Err{r.error()};
    Result<std::string> path = open_path(docs);
    if (!path) return Err{path.error()};
    Result<history::SectionText> got = history::get(*path, id, digest);
    if (!got) return Err{got.error()};
    return Json{{"title", got->title}, {"body", got->body}};
  });
  t.add("doc_history_at", {"at"}, [docs](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct HistoryAtArgs");
    const std::optional<uint64_t> at = r.optional_u64("at");
    if (r.failed()) return Err{r.error()};
    // The number is read as optional, so the reader does not report its absence; this check makes
    // the field required. An explicit 0 passes, since the test is for presence and not for value.
    if (!at) return Err{"missing field `at`"};
    Result<std::string> path = open_path(docs);
    if (!path) return Err{path.error()};
    Result<std::string> text = history::document_at(*path, static_cast<int64_t>(*at));
    if (!text) return Err{text.error()};
    return Json(*text);
  });
  t.add("doc_history_list", {}, [docs](const Json& a) -> Result<Json> {
    if (Result<Json> none = no_args(a, "struct HistoryListArgs"); !none) return none;
    Result<std::string> path = open_path(docs);
    if (!path) return Err{path.error()};
    Result<std::vector<history::Save>> saves = history::saves(*path);
    if (!saves) return Err{saves.error()};
    Json out = Json::array();
    // One entry per save, in the order history::saves gives them; as with versions, a save without
    // a name gets null. No saves give an empty array, not an error.
    for (const history::Save& s : *saves)
      out.push_back({{"at", s.at}, {"sections", s.sections}, {"name", s.name ? Json(*s.name) : Json(nullptr)}});
    return out;
  });
  t.add("history_name", {"id", "digest", "name"}, [docs](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct HistoryNameArgs");
    const std::string id = r.string("id"), digest = r.string("digest"), name = r.string("name");
    if (r.failed()) return Err{r.error()};
    Result<std::string> path = open_path(docs);
    if (!path) return Err{path.error()};
    if (Status named = history::name(*path, id, digest, name); !named) return Err{named.error()};
    // Naming has no data to return, so success is a JSON null and failure is an Err.
    return Json(nullptr);
  });
}

}  // namespace plumeo
