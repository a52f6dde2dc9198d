// Saving the open document: link titles refreshed, the tree written whole
// through a staging file, never over a version another program put there.
#include "edges.h"
#include "parse.h"
#include "store/commands.h"
#include "store/disk.h"
#include "store/internal.h"
#include "store/rescue.h"
#include "util/log.h"

namespace plumeo::store {

std::optional<std::string> save_open_doc(OpenDoc& open, bool force) {
  refresh_link_titles(open.doc);
  const std::string text = serialize(open.doc);
  if (!force && !matches_known_disk_state(open.path)) {
    open.conflict_held = true;
    return "vx:external-change";
  }
  if (auto err = atomic_write(open.path, text, !force)) {
    if (*err == "vx:external-change") open.conflict_held = true;
    return err;
  }
  open.dirty = false;
  open.persist_pending = false;
  open.rescue.reset();
  return std::nullopt;
}

Result<Json> doc_save(DocState& state, bool force, std::optional<uint64_t> epoch) {
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = require_open(slot);
    if (!open) return Err{open.error()};
    OpenDoc& o = **open;
    if (auto err = check_epoch(o, epoch, false)) return Err{*err};
    if (o.conflict_held) return Err{"vx:conflict-held"};
    if (!o.dirty && !force && !o.persist_pending) return Json();
    if (auto err = save_open_doc(o, force)) return Err{*err};
    return Json();
  });
}

void save_if_dirty(DocState& state) {
  const std::optional<std::string> fallback = fallback_or_nothing();
  auto done = state.try_locked<bool>([&](std::optional<OpenDoc>& slot) -> Result<bool> {
    if (!slot) return true;
    if (slot->conflict_held) {
      Result<std::string> bundle = ensure_held_checkpoint(*slot, fallback);
      if (bundle)
        logger("store")->warn("leaving with an unresolved external change; kept the in-memory version at {}", *bundle);
      else
        logger("store")->error(
            "leaving with an unresolved external change and could not keep the in-memory version: {}",
            bundle.error());
    } else if (slot->dirty) {
      if (auto err = save_open_doc(*slot, false)) logger("store")->warn("lifecycle save failed: {}", *err);
    }
    return true;
  });
  if (!done) logger("store")->warn("lifecycle save skipped: the document is busy elsewhere");
}

}  // namespace plumeo::store
