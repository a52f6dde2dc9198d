/*
 * Compares the open document with its file on disk, holds the document when the two part ways, and
 * later lets the writer keep that hold, lift it or reload. The gate sets the hold and yields an
 * epoch only when an event is due; the announcer turns that epoch into the event. Each change to
 * the open document runs inside the state's locked callback.
 */
#include "store/external.h"

#include <filesystem>

#include "journal.h"
#include "parse.h"
#include "store/disk.h"
#include "store/history.h"
#include "store/internal.h"
#include "store/rescue.h"
#include "util/fsio.h"
#include "util/log.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;

// Announce once per distinct state of the file: the first change, then any
// change that differs from the state the writer acknowledged.
bool should_announce(const DiskState& s) {
  if (!s.observed) return false;
  if (!s.acknowledged) return true;
  const bool obs_missing = !s.observed->present, ack_missing = !s.acknowledged->present;
  // A file that was present when acknowledged and is now gone announces; one missing both times
  // stays quiet.
  if (obs_missing != ack_missing) return true;
  if (obs_missing) return false;
  return s.observed->present != s.acknowledged->present;
}

}  // namespace

Result<std::optional<uint64_t>> hold_if_external_change(DocState& state, const std::string& path) {
  return state.locked<std::optional<uint64_t>>(
      [&](std::optional<OpenDoc>& slot) -> Result<std::optional<uint64_t>> {
        // The paths are compared as written, element by element: "a//b" matches "a/b", but a
        // symlink to the same file does not.
        if (!slot || fs::path(slot->path) != fs::path(path)) return std::optional<uint64_t>();
        if (matches_known_disk_state(slot->path)) return std::optional<uint64_t>();
        // Set before the announcement test, so a change that stays quiet still holds the document.
        slot->conflict_held = true;
        if (!should_announce(disk_state(slot->path))) return std::optional<uint64_t>();
        return std::optional<uint64_t>(slot->epoch);
      });
}

void announce_external_change(DocState& state, const std::string& path) {
  Result<std::optional<uint64_t>> epoch = hold_if_external_change(state, path);
  if (!epoch) {
    logger("watcher")->warn("could not gate external document change: {}", epoch.error());
    return;
  }
  // The outer result carries failure, the inner optional "nothing to announce". The hook runs
  // after the locked call has returned.
  if (!*epoch || !state.hooks().emit) return;
  Json payload;
  payload["epoch"] = **epoch;
  payload["path"] = path;
  state.hooks().emit("doc-external-change", payload);
}

Result<Json> set_conflict_hold(DocState& state, bool held, std::optional<uint64_t> epoch) {
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    if (!slot) return Json();
    // An epoch mismatch returns here, before the hold or the acknowledged state changes.
    if (Status err = check_epoch(*slot, epoch, false); !err) return Err{err.error()};
    if (held) acknowledge_observed(slot->path);
    slot->conflict_held = held;
    return Json();
  });
}

Result<Json> doc_reload(DocState& state, bool chosen) {
  const std::optional<std::string> fallback = fallback_or_nothing();
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = require_open(slot);
    if (!open) return Err{open.error()};
    OpenDoc& o = **open;
    // Loaded before anything is set aside: if the file cannot be read, the open document stays as
    // it was.
    Result<OpenDoc> loaded = load_doc(o.path);
    if (!loaded) return Err{loaded.error()};
    // A chosen reload of a held document makes only the bundle, even when dirty; a held, dirty one
    // reloaded without that choice takes the second branch.
    if (chosen && o.conflict_held) {
      Result<std::string> bundle = ensure_held_checkpoint(o, fallback);
      if (!bundle) logger("store")->warn("could not keep the conflicted version: {}", bundle.error());
    } else if (o.dirty) {
      Result<std::string> kept = keep_discarded(o.path, o.stem, serialize(o.doc), fallback);
      if (kept) logger("store")->info("kept the unsaved version at {}", *kept);
      else logger("store")->warn("could not keep the discarded version: {}", kept.error());
    }
    // What the reload replaces stays findable in the history.
    if (o.dirty || o.conflict_held)
      if (Status err = history::record(o.path, o.doc, walk_order(o.doc), "reload", history::now_ms()); !err)
        logger("store")->warn("the history of {} missed the discarded version: {}", quoted_path(o.path), err.error());
    // The old document is overwritten here, and `o` refers into the slot, so every use of the old
    // version must come earlier.
    slot = std::move(*loaded);
    append_soft(slot->path, event("reload", std::string(kRootId)));
    return make_snapshot(*slot);
  });
}

}  // namespace plumeo::store
