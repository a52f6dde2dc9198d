/*
 * Connects the command table to the document store, its watcher, the journal and the exporter. One
 * StoreModule is shared among the handlers that need it; a handler reads its JSON arguments first
 * and goes on only if they decoded. Opening or creating a document passes through the DocHolder,
 * so that the page holding it can let go first. Handlers may run on different command threads, and
 * RunningExports lets one of them cancel the exports that others are running.
 */
#include "app/store_commands.h"

#include <memory>
#include <mutex>
#include <set>

#include "app/holder.h"
#include "export/commands.h"
#include "journal.h"
#include "store/commands.h"
#include "store/compile_commands.h"
#include "store/external.h"
#include "store/rescue.h"
#include "util/args.h"
#include "util/log.h"
#include "util/utf8.h"
#include "watcher.h"

namespace plumeo {
namespace {

// The exports converting now, so that "doc_export_cancel" can call them
// off from another command thread.
class RunningExports {
 public:
  // Enrolled for as long as the returned handle lives.
  auto enrol(exporter::Watch& w) {
    std::lock_guard lock(mu_);
    running_.insert(&w);
    // The handle owns the enrolment, not the Watch: this deleter takes the pointer out of the set
    // and frees nothing, because the Watch belongs to the caller. It captures this, so the
    // registry has to outlive the handle.
    const auto leave = [this](exporter::Watch* gone) {
      std::lock_guard l(mu_);
      running_.erase(gone);
    };
    return std::unique_ptr<exporter::Watch, decltype(leave)>(&w, leave);
  }
  // Whether any was running.
  bool cancel_all() {
    // Held over the whole loop: a handle being dropped waits in its deleter for the same mutex, so
    // the pointers followed here still lead to living Watch objects.
    std::lock_guard lock(mu_);
    // Only sets flags. The entries leave the set later, when their own exports end, so a second
    // call in the meantime still answers true.
    for (exporter::Watch* w : running_) w->cancelled = true;
    return !running_.empty();
  }

 private:
  std::mutex mu_;
  std::set<exporter::Watch*> running_;
};

// The store's managed states, alive as long as the handlers that use them.
struct StoreModule {
  explicit StoreModule(EventSink& events) : holder(events) {}
  // Declared before watcher, which is constructed from it. Members are destroyed in reverse order,
  // so the watcher goes before the state it was given.
  store::DocState state;
  DocWatcher watcher{state};
  DocHolder holder;
  RunningExports exports;
};

// An open on behalf of a page: the page holding the document lets go first.
template <class F>
Result<Json> open_for(DocHolder& holder, const std::string& tab, F&& open) {
  // The order matters: take comes before the store is asked, and opened only after success. When
  // the open fails, the caller gets the store's error.
  holder.take(tab);
  Result<Json> opened = open();
  if (opened) holder.opened(tab);
  return opened;
}

// Runs the store call once the arguments decoded cleanly.
template <class F>
Result<Json> decoded(const ArgReader& r, F&& call) {
  // The reader remembers a failure, so a handler can read its arguments in a row and check once
  // here, before the store is touched. The call runs before the handler returns, which is why
  // handlers may capture their locals by reference.
  if (r.failed()) return Err{r.error()};
  return call();
}

// A page that is going away sends its last edits with "save": nothing after
// them will ask for the save.
void save_for_closing_page(store::DocState& s, std::optional<std::uint64_t> epoch) {
  // Passes force as false. A failure is logged and not returned, because the edit before it has
  // succeeded and its answer must not turn into an error.
  if (Result<Json> saved = store::doc_save(s, false, epoch); !saved)
    logger("store")->warn("the last edit of a closing page is not saved: {}", saved.error());
}

// Decodes the whole list before the store sees any of it: the first malformed element ends the
// call with its error, and the materials read so far are dropped. Order and repeated ids are kept.
Result<std::vector<store::RescueMaterial>> read_materials(const Json& list) {
  std::vector<store::RescueMaterial> out;
  for (const Json& m : list) {
    ArgReader r(m, "struct RescueMaterial");
    store::RescueMaterial material{r.string("id"), {}};
    if (const Json* f = r.value("fields"); f && !r.failed()) {
      ArgReader fr(*f, "struct RescueMaterialFields");
      material.fields = {fr.optional_string("note"), fr.optional_string("title"), fr.optional_string("cite")};
      if (fr.failed()) return Err{fr.error()};
    }
    if (r.failed()) return Err{r.error()};
    out.push_back(std::move(material));
  }
  return out;
}

void wire_hooks(store::Hooks& hooks, Services& services) {
  // Both hooks hold references into services, not copies, so services must outlive the state that
  // keeps the hooks.
  hooks.emit = [&events = services.events](const std::string& name, const Json& payload) {
    events.emit(name, payload);
  };
  hooks.grant_asset_scope = [&assets = services.assets](const std::string& folder) {
    Result<std::string> granted = assets.grant(folder);
    if (!granted) logger("store")->warn("cannot grant asset scope for {}: {}", folder, granted.error());
  };
}

}  // namespace

void register_store_commands(CommandTable& t, Services& services) {
  auto m = std::make_shared<StoreModule>(services.events);
  wire_hooks(m->state.hooks(), services);
  services.lifecycle.save_if_dirty = [m] { store::save_if_dirty(m->state); };
  // Handlers that capture this reference also capture m, even where their body never names it.
  // That shared_ptr copy keeps the module alive for as long as the handler exists; without it s
  // could dangle.
  store::DocState& s = m->state;
  // Lends the state without sharing ownership: the pointer is good only while one of the closures
  // here still holds the module.
  services.docs = &s;

  t.add("doc_open", {"path", "outline?", "tab?"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct PathArgs");
    const std::string path = r.path("path");
    const bool outline = r.optional_boolean("outline").value_or(false);
    const std::string tab = r.optional_string("tab").value_or("");
    return decoded(r, [&] { return open_for(m->holder, tab, [&] { return store::doc_open(s, path, outline); }); });
  });
  t.add("doc_new", {"path", "tab?"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct PathArgs");
    const std::string path = r.path("path");
    const std::string tab = r.optional_string("tab").value_or("");
    return decoded(r, [&] { return open_for(m->holder, tab, [&] { return store::doc_new(s, path); }); });
  });
  t.add("doc_release", {"tab"}, [m](const Json& a) {
    ArgReader r(a, "struct TabArgs");
    const std::string tab = r.string("tab");
    return decoded(r, [&] {
      m->holder.release(tab);
      return Result<Json>(Json(nullptr));
    });
  });
  t.add("doc_snapshot", {}, [m, &s](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    return store::doc_snapshot(s);
  });
  t.add("doc_bodies", {"epoch?", "rev?", "start?"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct BodiesArgs");
    const auto epoch = r.optional_u64("epoch");
    const auto rev = r.optional_u64("rev");
    const auto start = r.optional_u64("start");
    return decoded(r, [&] { return store::doc_bodies(s, epoch, rev.value_or(0), start.value_or(0)); });
  });
  t.add("doc_close", {"epoch?"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct EpochArgs");
    const auto epoch = r.optional_u64("epoch");
    return decoded(r, [&] {
      Result<Json> closed = store::doc_close(s, epoch);
      // The holder hears of the close only once the store has done it; a failed doc_close leaves
      // the holder alone.
      if (closed) m->holder.closed();
      return closed;
    });
  });
  t.add("doc_save", {"force?", "epoch?"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct SaveArgs");
    const bool force = r.optional_boolean("force").value_or(false);
    const auto epoch = r.optional_u64("epoch");
    return decoded(r, [&] { return store::doc_save(s, force, epoch); });
  });
  t.add("doc_reload", {"chosen"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct ReloadArgs");
    const bool chosen = r.boolean("chosen");
    return decoded(r, [&] { return store::doc_reload(s, chosen); });
  });
  t.add("set_conflict_hold", {"held", "epoch?"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct HoldArgs");
    const bool held = r.boolean("held");
    const auto epoch = r.optional_u64("epoch");
    return decoded(r, [&] { return store::set_conflict_hold(s, held, epoch); });
  });
  t.add("doc_rescue_held", {"materials", "epoch?"}, [m, &s](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct RescueArgs");
    const Json* list = r.sequence("materials");
    const auto epoch = r.optional_u64("epoch");
    // Checked here and not through decoded, because list is dereferenced next and counts only if
    // the reader has not failed.
    if (r.failed()) return Err{r.error()};
    Result<std::vector<store::RescueMaterial>> materials = read_materials(*list);
    if (!materials) return Err{materials.error()};
    return store::doc_rescue_held(s, *materials, epoch);
  });
  t.add("doc_rescue_stray", {"path", "bodies"}, [m, &s](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct StrayArgs");
    const std::string path = r.path("path");
    const Json* list = r.sequence("bodies");
    if (r.failed()) return Err{r.error()};
    std::vector<store::StrayBody> bodies;
    for (const Json& b : *list) {
      ArgReader br(b, "struct StrayBody");
      // Braced initialisers are evaluated left to right, so the error reported is the first in
      // that order. One bad body refuses the whole call before the store is reached.
      store::StrayBody body{br.string("id"), br.optional_string("title").value_or(""), br.string("body")};
      if (br.failed()) return Err{br.error()};
      bodies.push_back(std::move(body));
    }
    return store::doc_rescue_stray(s, path, bodies);
  });
  for (const bool undo : {true, false}) {
    // undo is captured by value, since the loop variable is gone by the time a command runs. Both
    // commands take the same arguments.
    t.add(undo ? "doc_undo" : "doc_redo", {"epoch?", "base?"}, [m, &s, undo](const Json& a) {
      ArgReader r(a, "struct EpochArgs");
      const auto epoch = r.optional_u64("epoch");
      const auto base = r.optional_u64("base");
      return decoded(r, [&] { return undo ? store::doc_undo(s, epoch, base) : store::doc_redo(s, epoch, base); });
    });
  }
  t.add("verb_apply", {"verb", "epoch?", "base?", "save?"}, [m, &s](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct VerbArgs");
    const Json* verb = r.value("verb");
    const auto epoch = r.optional_u64("epoch");
    const auto base = r.optional_u64("base");
    // A closing page's last rename asks for the save as its last text does.
    const bool save = r.optional_boolean("save").value_or(false);
    if (r.failed()) return Err{r.error()};
    // A second stage of decoding: the reader dealt with the argument object, and read_verb turns
    // the nested value into a typed Verb.
    Result<Verb> v = read_verb(*verb);
    if (!v) return Err{v.error()};
    Result<Json> applied = store::verb_apply(s, *v, epoch, base);
    if (applied && save) save_for_closing_page(s, epoch);
    return applied;
  });
  t.add("node_set_body", {"id", "body", "epoch?", "base?", "save?"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct BodyArgs");
    const std::string id = r.string("id"), body = r.string("body");
    const auto epoch = r.optional_u64("epoch");
    const auto base = r.optional_u64("base");
    const bool save = r.optional_boolean("save").value_or(false);
    return decoded(r, [&] {
      Result<Json> set = store::node_set_body(s, id, body, epoch, base);
      if (set && save) save_for_closing_page(s, epoch);
      return set;
    });
  });
  t.add("node_graveyard", {"id", "epoch?", "base?"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct NodeArgs");
    const std::string id = r.string("id");
    const auto epoch = r.optional_u64("epoch");
    const auto base = r.optional_u64("base");
    return decoded(r, [&] { return store::node_graveyard(s, id, epoch, base); });
  });
  t.add("doc_capture", {"text", "kind", "epoch?", "base?"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct CaptureArgs");
    const std::string text = r.string("text"), kind = r.string("kind");
    const auto epoch = r.optional_u64("epoch");
    const auto base = r.optional_u64("base");
    return decoded(r, [&] { return store::doc_capture(s, text, kind, epoch, base); });
  });
  t.add("journal_append", {"path", "events"}, [](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct JournalArgs");
    const std::string path = r.path("path");
    const Json* events = r.sequence("events");
    if (r.failed()) return Err{r.error()};
    // The journal takes nlohmann::json values, so the events are copied over in their given order.
    // The handler works from the path alone and needs no share of the module.
    std::vector<nlohmann::json> values(events->begin(), events->end());
    Result<nlohmann::json> answer = journal_append(path, values);
    if (!answer) return Err{answer.error()};
    return Json(*answer);
  });
  t.add("doc_compile", {}, [m, &s](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    return store::doc_compile(s);
  });
  t.add("doc_compiled_text", {}, [m, &s](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    return store::doc_compiled_text(s);
  });
  t.add("doc_export", {"path"}, [m, &s, &events = services.events](const Json& a) {
    ArgReader r(a, "struct ExportArgs");
    const std::string path = r.path("path");
    return decoded(r, [&] {
      exporter::Watch watch;
      watch.report = [&events, shown = lossy_utf8(path)](std::string_view stage, int done, int total) {
        events.emit("export-progress", {{"path", shown}, {"stage", stage}, {"done", done}, {"total", total}});
      };
      // Must stay below watch: locals are destroyed in reverse, so the handle withdraws the
      // pointer before the Watch itself ends. It also needs a name, since a discarded temporary
      // would end the enrolment at once.
      const auto enrolled = m->exports.enrol(watch);
      return exporter::doc_export(s, path, &watch);
    });
  });
  // Calls off every export converting now: true when there was one.
  t.add("doc_export_cancel", {}, [m](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    return Json(m->exports.cancel_all());
  });
  t.add("doc_keep_diagram", {"syntax", "code", "svg"}, [m, &s](const Json& a) {
    ArgReader r(a, "struct KeepDiagramArgs");
    const std::string syntax = r.string("syntax"), code = r.string("code"), svg = r.string("svg");
    return decoded(r, [&] { return exporter::doc_keep_diagram(s, syntax, code, svg); });
  });
  t.add("watch_document", {"path"}, [m](const Json& a) {
    ArgReader r(a, "struct PathArgs");
    const std::string path = r.path("path");
    return decoded(r, [&] { return m->watcher.watch_document(path); });
  });
  t.add("unwatch_document", {}, [m](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    return m->watcher.unwatch_document();
  });
}

}  // namespace plumeo
