// Closing a discussion with a summary: the closing request goes to the
// process (started again on its session, or replayed to a fresh one when it
// has none), and the next reply of that launch becomes the archive summary.
// The pending close is bound to a launch serial so that the late reply of
// an older launch is never taken for it.
#include "discuss/commands.h"
#include "discuss/context.h"
#include "discuss/process.h"
#include "discuss/prompts.h"
#include "util/clock.h"

namespace plumeo::discuss {
namespace {

void set_pending(DiscussionDoc& d, std::optional<PendingClose> close) {
  std::lock_guard lock(d.close_mu);
  d.pending = std::move(close);
}

// An idle discussion without a session and without turns: nothing to summarise.
Status close_without_summary(DiscussionDoc& d, const std::string& outcome) {
  set_pending(d, std::nullopt);
  std::string state;
  std::optional<std::string> closed_at;
  {
    std::lock_guard data(d.data_mu);
    state = std::exchange(d.file.state, outcome);
    closed_at = std::exchange(d.file.closed_at, now_iso());
  }
  if (Status err = persist(d); !err) {
    std::lock_guard data(d.data_mu);
    d.file.state = state;
    d.file.closed_at = closed_at;
    return Err{err.error()};
  }
  return {};
}

// With the registry lock held: asks the live process for its summary;
// nothing when the discussion is not live.
std::optional<Status> request_from_live(DiscussState& app, const std::string& id, const std::string& outcome) {
  auto it = app.registry.find(id);
  if (it == app.registry.end()) return std::nullopt;
  DiscussionDoc& d = *it->second.doc;
  set_pending(d, PendingClose{it->second.serial, outcome});
  Status sent = send_line(it->second, closing_request());
  if (!sent) set_pending(d, std::nullopt);
  return sent;
}

}  // namespace

Result<Json> discussion_finish(DiscussState& app, const std::string& id, const std::string& outcome) {
  {
    std::lock_guard reg(app.registry_mu);
    if (auto live = request_from_live(app, id, outcome)) {
      if (!*live) return Err{live->error()};
      return Json(nullptr);
    }
  }
  Result<std::string> path = open_doc_path(app.docs);
  if (!path) return Err{path.error()};
  Result<std::shared_ptr<DiscussionDoc>> opened = open_ddoc(*path, id);
  if (!opened) return Err{opened.error()};
  const std::shared_ptr<DiscussionDoc>& d = *opened;
  DiscussionFile file;
  {
    std::lock_guard data(d->data_mu);
    file = d->file;
  }
  set_pending(*d, PendingClose{-1, outcome});
  if (!file.session_id && file.turns.empty()) {
    if (Status closed = close_without_summary(*d, outcome); !closed) return Err{closed.error()};
    emit(app, Json{{"id", id}, {"kind", "closed"}, {"state", outcome}, {"unrecorded", nullptr}});
    return Json(nullptr);
  }
  // A close that failed to start must not stay pending: the next launch
  // would take the writer's next reply for the summary.
  if (!file.session_id) {
    if (Status spawned = spawn_fallback(app, d); !spawned) {
      set_pending(*d, std::nullopt);
      return Err{spawned.error()};
    }
    return Json(nullptr);
  }
  Result<int64_t> serial = launch(app, d, std::string(persona(file.mode)), file.session_id);
  if (!serial) {
    set_pending(*d, std::nullopt);
    return Err{serial.error()};
  }
  Status sent;
  {
    std::lock_guard reg(app.registry_mu);
    auto it = app.registry.find(id);
    sent = it == app.registry.end() ? Status(Err{"summarize process vanished"}) : send_line(it->second, closing_request());
  }
  if (!sent) {
    unlaunch(app, id, *serial);
    set_pending(*d, std::nullopt);
    return Err{sent.error()};
  }
  return Json(nullptr);
}

}  // namespace plumeo::discuss
