// The replay after a lost session: a fresh process is told the archived
// transcript, so the discussion continues (or closes) where it stood.
#include "discuss/context.h"
#include "discuss/process.h"
#include "discuss/prompts.h"

namespace plumeo::discuss {

Status spawn_fallback(DiscussState& app, const std::shared_ptr<DiscussionDoc>& d) {
  Result<bool> open = app.docs.locked<bool>([&](std::optional<store::OpenDoc>& slot) -> Result<bool> {
    return slot && store::same_path(slot->path, d->doc_path);
  });
  if (!open) return Err{open.error()};
  if (!*open) return Err{"the document this discussion belongs to is no longer open"};
  bool closing = false;
  {
    std::lock_guard close(d->close_mu);
    if (d->pending) {
      d->pending->serial = -1;  // the new launch takes it
      closing = true;
    }
  }
  std::string id, mode, anchor, prompt;
  {
    std::lock_guard data(d->data_mu);
    d->file.session_id.reset();
    id = d->file.id;
    mode = d->file.mode;
    anchor = d->file.anchor;
    prompt = replay_prompt(d->file, closing);
  }
  persist_logged(*d);
  const std::string system = std::string(persona(mode)) + replay_context(app.docs, d->doc_path, anchor, mode);
  Result<int64_t> serial = launch(app, d, system, std::nullopt);
  if (!serial) return Err{serial.error()};
  Status sent;
  {
    std::lock_guard reg(app.registry_mu);
    auto it = app.registry.find(id);
    sent = it == app.registry.end() ? Status(Err{"fallback process vanished"}) : send_line(it->second, prompt);
  }
  if (!sent) unlaunch(app, id, *serial);
  return sent;
}

}  // namespace plumeo::discuss
