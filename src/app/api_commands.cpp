/*
 * Builds one ApiModule and ties it to the command handlers, the store's hook and the start and
 * stop calls. A claim goes from `inject_ack` through ApiShared into the ledger, and `inject_done`
 * removes it again. In between, the janitor, started by the first accepted claim, and the store's
 * hook can each run flush_pending_injects on that ledger.
 */
#include "app/api_commands.h"

#include <cassert>
#include <memory>

#include "api/ledger.h"
#include "api/rescue.h"
#include "api/server.h"
#include "api/shared.h"
#include "store/state.h"
#include "util/args.h"
#include "util/log.h"

namespace plumeo {
namespace {

// The API's states, alive as long as the handlers that use them.
struct ApiModule {
  ApiModule(EventSink& events, store::DocState& docs)
      : ledger(api::pending_inject_path(), api::make_run_id()), shared(events, docs, ledger) {}
  // Declared before `shared`, which keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  api::Ledger ledger;
  api::ApiShared shared;
  api::Janitor janitor;
  std::unique_ptr<api::ApiServer> server;
};

void start(ApiModule& m) {
  Result<std::unique_ptr<api::ApiServer>> server = api::ApiServer::start(m.shared);
  if (!server) {
    logger("api")->warn("vokko API 启动失败（应用继续运行）: {}", server.error());
    return;
  }
  m.server = std::move(*server);
}

}  // namespace

void register_api_commands(CommandTable& t, Services& services) {
  assert(services.docs && "the store registers first");
  store::DocState& docs = *services.docs;
  auto m = std::make_shared<ApiModule>(services.events, docs);
  // Captures a raw pointer because the callback is stored inside the module; a shared_ptr would
  // make the module own itself and never be freed.
  m->shared.on_first_claim = [raw = m.get(), &docs] {
    raw->janitor.start([raw, &docs] { api::flush_pending_injects(raw->ledger, docs); });
  };
  // Held weakly, so the store's hook does not keep the module alive; once the module is gone the
  // hook answers false.
  docs.hooks().flush_injections = [weak = std::weak_ptr<ApiModule>(m), &docs] {
    const std::shared_ptr<ApiModule> live = weak.lock();
    return live && api::flush_pending_injects(live->ledger, docs);
  };
  services.start_api = [m] { start(*m); };
  // Before the store goes: the server and the janitor reach into it.
  services.stop_api = [m] {
    m->server.reset();
    m->janitor.stop();
  };

  t.add("set_context", {"context"}, [m](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct SetContextArgs");
    const Json* context = r.value("context");
    if (r.failed()) return Err{r.error()};
    m->shared.set_context(*context);
    return Json(nullptr);
  });
  t.add("inject_ack", {"ticket", "ok"}, [m](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct InjectAckArgs");
    const std::string ticket = r.string("ticket");
    const bool ok = r.boolean("ok");
    if (r.failed()) return Err{r.error()};
    // A refused claim is answered as false, not as an error.
    return Json(m->shared.claim(ticket, ok));
  });
  t.add("inject_done", {"ticket"}, [m](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct InjectDoneArgs");
    const std::string ticket = r.string("ticket");
    if (r.failed()) return Err{r.error()};
    m->ledger.remove(ticket);
    return Json(nullptr);
  });
}

}  // namespace plumeo
