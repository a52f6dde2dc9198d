/*
 * Answers the three update commands by calling the updater and turning its results into JSON.
 * Checking and installing both start from the running configuration, and installing reports its
 * progress as events. Restarting runs the lifecycle hooks and then hands the process to the
 * installed binary, so it answers the page only when that did not happen.
 */
#include "app/update_commands.h"

#include "update/install.h"
#include "update/restart.h"
#include "update/updater.h"
#include "util/log.h"

namespace plumeo {
namespace {

Json info_json(const update::UpdateInfo& info) {
  Json out = Json::object();
  out["current"] = info.current;
  out["latest"] = info.latest;
  out["newer"] = info.newer;
  out["url"] = info.url;
  out["installable"] = info.installable;
  out["blocked"] = info.blocked;
  out["folder"] = info.folder;
  return out;
}

// The page saved everything before asking; the exit's own final save and the
// end of the assistants run here too, as for any exit, before the new binary
// takes the process over.
Result<Json> restart(Lifecycle& lifecycle) {
  // Asked first, so that a copy that cannot restart is refused before any hook has saved, ended or
  // prepared anything.
  const std::optional<std::string> root = update::install_root();
  if (!root) return Err{"vx:update-install this copy of Plumeo was not installed with `make install` and cannot restart into an update"};
  if (lifecycle.save_if_dirty) lifecycle.save_if_dirty();
  if (lifecycle.kill_assistants) lifecycle.kill_assistants();
  if (lifecycle.before_restart) lifecycle.before_restart();
  logger("app")->info("restarting into {}", update::current_binary(*root));
  // A successful replacement does not come back here, so any return is a failure and error() is
  // read without a check.
  Result<bool> replaced = update::replace_process(update::current_binary(*root));
  return Err{"vx:update-install " + replaced.error()};
}

}  // namespace

void register_update_commands(CommandTable& t, Services& services) {
  EventSink& events = services.events;
  Lifecycle& lifecycle = services.lifecycle;
  t.add("check_update", {}, [](const Json& a) -> Result<Json> {
    if (Result<Json> r = no_args(a, "struct CheckUpdateArgs"); !r) return r;
    Result<update::UpdateInfo> info = update::check_update(update::running_config());
    if (!info) return Err{info.error()};
    return info_json(*info);
  });
  t.add("install_update", {}, [&events](const Json& a) -> Result<Json> {
    if (Result<Json> r = no_args(a, "struct InstallUpdateArgs"); !r) return r;
    // Captures the event sink by reference, which is enough for a callback used during this call.
    Result<bool> done = update::install_update(update::running_config(), [&](const std::string& v, int pct) {
      Json payload = Json::object();
      payload["v"] = v;
      payload["pct"] = pct;
      events.emit("update-progress", payload);
    });
    if (!done) return Err{done.error()};
    return Json(nullptr);
  });
  t.add("restart_app", {}, [&lifecycle](const Json& a) -> Result<Json> {
    if (Result<Json> r = no_args(a, "struct RestartAppArgs"); !r) return r;
    return restart(lifecycle);
  });
}

}  // namespace plumeo
