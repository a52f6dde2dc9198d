/*
 * Binds the discussion and assistant commands to one DiscussState and hands callbacks into that
 * same state to the store, the exit path and the materials list. Handlers decode their JSON
 * arguments first and call into discuss only when decoding succeeded. Closures that need the state
 * hold the shared_ptr by value, so it lives as long as the last command or hook that uses it.
 * Registration builds the state from services.docs, which must therefore be set beforehand.
 */
#include "app/discussion_commands.h"

#include <cassert>
#include <memory>

#include "discuss/assistant.h"
#include "discuss/commands.h"
#include "discuss/process.h"
#include "util/args.h"

namespace plumeo {
namespace {

using discuss::DiscussState;

// The readers record a bad argument instead of stopping at it; this check turns that record into
// an Err before call can use the values. call runs before the handler returns, so its captures by
// reference to the handler's locals stay valid.
template <class F>
Result<Json> decoded(const ArgReader& r, F&& call) {
  if (r.failed()) return Err{r.error()};
  return call();
}

// The commands that take only a discussion id.
void add_id_command(CommandTable& t, const std::shared_ptr<DiscussState>& m, const std::string& name,
                    Result<Json> (*command)(DiscussState&, const std::string&)) {
  t.add(name, {"id"}, [m, command](const Json& a) {
    ArgReader r(a, "struct IdArgs");
    const std::string id = r.string("id");
    return decoded(r, [&] { return command(*m, id); });
  });
}

void wire_store(store::Hooks& hooks, const std::shared_ptr<DiscussState>& m) {
  // Both hooks copy m, so the store's hooks keep the discussion state alive independently of the
  // command table.
  hooks.reanchor_discussions = [m](const std::string& doc, const std::string& from, const std::string& to,
                                   const std::string& title) { return discuss::reanchor_all(*m, doc, from, to, title); };
  hooks.reanchor_discussion_ids = [m](const std::string& doc, const std::vector<std::string>& ids,
                                      const std::string& to, const std::string& title) {
    return discuss::reanchor_ids(*m, doc, ids, to, title);
  };
}

}  // namespace

void register_discussion_commands(CommandTable& t, Services& services) {
  assert(services.docs && "the store registers first");
  auto m = std::make_shared<DiscussState>(*services.docs, services.events);
  wire_store(services.docs->hooks(), m);
  services.discussion_rows = [m](const std::string& doc_path) { return discuss::material_rows(*m, doc_path); };
  // shut_down comes first and the wait second, so the hook returns only once wait_for_threads has
  // returned.
  services.lifecycle.kill_assistants = [m] {
    discuss::shut_down(*m);
    m->wait_for_threads();
  };

  t.add("discussion_list", {}, [m](const Json& a) -> Result<Json> {
    // A failed no_args result already carries the error, so it is passed on unchanged.
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    return discuss::discussion_list(*m);
  });
  add_id_command(t, m, "discussion_get", discuss::discussion_get);
  add_id_command(t, m, "discussion_delete", discuss::discussion_delete);
  add_id_command(t, m, "discussion_resume", discuss::discussion_resume);
  add_id_command(t, m, "discussion_close", discuss::discussion_close);
  t.add("discussion_close_all", {}, [m](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    return discuss::discussion_close_all(*m);
  });
  for (const char* outcome : {"distilled", "discarded"}) {
    // The comparison needs a std::string on one side: two char pointers would be compared by
    // address, not by text. "distilled" gives discussion_distill, "discarded" gives
    // discussion_discard.
    const std::string name = outcome == std::string("distilled") ? "discussion_distill" : "discussion_discard";
    t.add(name, {"id"}, [m, outcome = std::string(outcome)](const Json& a) {
      ArgReader r(a, "struct IdArgs");
      const std::string id = r.string("id");
      return decoded(r, [&] { return discuss::discussion_finish(*m, id, outcome); });
    });
  }
  t.add("discussion_spawn", {"anchor", "mode", "selection?"}, [m](const Json& a) {
    ArgReader r(a, "struct SpawnArgs");
    const std::string anchor = r.string("anchor"), mode = r.string("mode");
    // Selection may be left out; the empty optional then goes on to discussion_spawn, while a
    // missing anchor or mode is refused.
    const std::optional<std::string> selection = r.optional_string("selection");
    return decoded(r, [&] { return discuss::discussion_spawn(*m, anchor, mode, selection); });
  });
  t.add("discussion_send", {"id", "text"}, [m](const Json& a) {
    ArgReader r(a, "struct SendArgs");
    const std::string id = r.string("id"), text = r.string("text");
    return decoded(r, [&] { return discuss::discussion_send(*m, id, text); });
  });
  t.add("assistant_settings_get", {}, [](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    return discuss::assistant_settings_get();
  });
  for (const char* name : {"assistant_settings_set", "assistant_test"}) {
    // Decided once at registration and captured as a bool, so the handler compares no names when
    // it runs.
    const bool save = name == std::string("assistant_settings_set");
    t.add(name, {"settings"}, [save](const Json& a) {
      ArgReader r(a, "struct AssistantArgs");
      const Json* settings = r.value("settings");
      // settings is dereferenced only inside the callback, which decoded skips when the argument
      // could not be read.
      return decoded(r, [&] { return save ? discuss::assistant_settings_set(*settings) : discuss::assistant_test(*settings); });
    });
  }
  t.add("discussion_reanchor", {"id", "anchor"}, [m](const Json& a) {
    ArgReader r(a, "struct ReanchorArgs");
    const std::string id = r.string("id"), anchor = r.string("anchor");
    return decoded(r, [&] { return discuss::discussion_reanchor(*m, id, anchor); });
  });
}

}  // namespace plumeo
