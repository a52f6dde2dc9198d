// Saving the open document: link titles refreshed, the tree written whole
// through a staging file, never over a version another program put there.
#include <filesystem>
#include <mutex>

#include "edges.h"
#include "parse.h"
#include "store/changes.h"
#include "store/commands.h"
#include "store/disk.h"
#include "store/history.h"
#include "store/internal.h"
#include "store/rescue.h"
#include "util/fsio.h"
#include "util/log.h"
#include "util/utf8.h"

namespace plumeo::store {

namespace {

std::mutex refusal_mu;
std::optional<WriteRefusal> refusal;  // guarded by refusal_mu

Status refused_write(const std::string& path) {
  std::lock_guard lock(refusal_mu);
  if (!refusal || refusal->path != path) return {};
  return Err{"vx:write-failed " + lossy_utf8(path) + ": " + refusal->error};
}

// Before a forced save replaces a version another program wrote, that
// version goes to the discarded folder: keeping mine must not mean losing theirs.
Status keep_their_version(const OpenDoc& open, const std::string& text, std::string* kept) {
  std::string error;
  const std::optional<std::string> theirs = read_file(open.path, error);
  if (!theirs) {
    if (!std::filesystem::exists(std::filesystem::symlink_status(open.path))) return {};
    return Err{"cannot keep the other version of " + quoted_path(open.path) + ": " + error};
  }
  if (theirs->empty() || *theirs == text) return {};
  Result<std::string> path = keep_discarded(open.path, open.stem, *theirs, fallback_or_nothing());
  if (!path) return Err{"cannot keep the other version of " + quoted_path(open.path) + ": " + path.error()};
  logger("store")->info("kept the version another program wrote at {}", *path);
  if (kept) *kept = *path;
  return {};
}

// Another program wrote into the file while the save replaced it: its
// version is no longer at the path. It is kept aside, and the document is
// held as for any change by another program, to be announced.
void keep_raced_version(OpenDoc& open, const std::string& theirs, std::string* kept) {
  open.conflict_held = true;
  observe_disk_state(open.path, sha256(theirs));
  Result<std::string> path = keep_discarded(open.path, open.stem, theirs, fallback_or_nothing());
  if (!path) {
    logger("store")->error("another program wrote {} while it was saved, and its version could not be kept: {}",
                           quoted_path(open.path), path.error());
    return;
  }
  logger("store")->warn("another program wrote {} while it was saved; kept its version at {}",
                        quoted_path(open.path), *path);
  if (kept) *kept = *path;
}

// Brings link texts up to date with their targets' titles. Since the last
// save, only edited bodies can hold stale ones, unless a title changed or a
// section came or went.
void refresh_titles(OpenDoc& open) {
  DocCaches& c = caches(open);
  bool whole = !c.refreshed;
  std::vector<std::string> bodies;
  if (c.refreshed)
    open.doc.diff(*c.refreshed, [&](const Node* old, const Node* now) {
      if (!old || !now || old->title != now->title) whole = true;
      else if (!(old->body == now->body)) bodies.push_back(now->id);
    });
  if (whole) refresh_link_titles(open.doc, c.links);
  else refresh_link_titles(open.doc, bodies, c.links);
  c.refreshed = open.doc;
}

// The sections of doc in walk order: the last save's order with the edited
// sections swapped in, unless a section came, went or moved since.
const std::vector<const Node*>& written_order(DocCaches& c, const Doc& doc) {
  std::optional<WrittenOrder>& w = c.written;
  bool same = w.has_value();
  std::vector<std::pair<const Node*, const Node*>> edited;
  if (same)
    doc.diff(w->tree, [&](const Node* old, const Node* now) {
      if (!old || !now || old->children != now->children || old->parent != now->parent) same = false;
      else if (same) edited.emplace_back(old, now);
    });
  for (size_t i = 0; same && i < edited.size(); ++i) {
    auto entry = w->at.extract(edited[i].first->id);
    if (entry.empty()) {
      same = false;
      break;
    }
    entry.key() = edited[i].second->id;
    w->nodes[entry.mapped()] = edited[i].second;
    w->at.insert(std::move(entry));
  }
  if (same) {
    w->tree = doc;
    return w->nodes;
  }
  w.emplace(WrittenOrder{doc, walk_order(doc), {}});
  w->at.reserve(w->nodes.size());
  for (uint32_t i = 0; i < w->nodes.size(); ++i) w->at.emplace(w->nodes[i]->id, i);
  return w->nodes;
}

// The work begun at open, waited for if it is still going. Its tree's link
// texts and walk order stand in for the first save's whole refresh and walk.
std::shared_ptr<OpenWork> take_open_work(OpenDoc& open) {
  std::shared_future<std::shared_ptr<OpenWork>> pending = std::exchange(open.open_work, {});
  if (!pending.valid()) return nullptr;
  std::shared_ptr<OpenWork> work;
  try {
    work = pending.get();
  } catch (const std::exception& e) {
    logger("store")->warn("the first save of {} does its work itself: {}", quoted_path(open.path), e.what());
    return nullptr;
  }
  DocCaches& c = caches(open);
  if (work->links_fresh && !c.refreshed) c.refreshed = work->written->tree;
  if (!c.written && work->written) c.written = std::move(work->written);
  return work;
}

}  // namespace

void refuse_document_writes_for_testing(std::optional<WriteRefusal> r) {
  std::lock_guard lock(refusal_mu);
  refusal = std::move(r);
}

Status save_open_doc(OpenDoc& open, bool force, std::string* kept) {
  const std::shared_ptr<OpenWork> work = take_open_work(open);
  refresh_titles(open);
  // The store keeps what it wrote as this version's sections, which the
  // next check compares the file with: no fingerprint of a book per save.
  auto written = std::make_shared<WrittenText>();
  written->tree = open.doc;
  written->order = written_order(caches(open), open.doc);
  written->had_bom = open.doc.had_bom;
  if (force && !matches_known_disk_state(open.path))
    if (Status err = keep_their_version(open, serialize(written->order, written->had_bom), kept); !err) return err;
  if (Status err = refused_write(open.path); !err) return err;
  // The version on disk goes to the history before the write replaces it,
  // timed before the save's own record so that each keeps its place.
  const int64_t now = history::now_ms();
  if (open.unrecorded) {
    const Doc opened = *std::exchange(open.unrecorded, std::nullopt);
    history::Staged* staged = work ? work->staged.get() : nullptr;
    if (Status err = history::record(open.path, opened, staged ? staged->order : walk_order(opened), "open",
                                   std::min(open.opened_at, now - 1), staged); !err)
      logger("store")->warn("the history of {} missed the version opened: {}", quoted_path(open.path), err.error());
  }
  // Without force the write checks the file just before it lands.
  std::string theirs;
  if (Status saved = atomic_write(open.path, written, !force, &theirs); !saved) {
    if (saved.error() == "vx:external-change") open.conflict_held = true;
    return Err{saved.error()};
  }
  // The history is kept softly: a full sidecar never fails the save itself.
  if (Status err = history::record(open.path, open.doc, written->order, "save", now); !err)
    logger("store")->warn("the history of {} missed this save: {}", quoted_path(open.path), err.error());
  caches(open).saved = std::move(written);
  open.dirty = false;
  open.persist_pending = false;
  open.rescue.reset();
  if (!theirs.empty()) keep_raced_version(open, theirs, kept);
  return {};
}

Result<Json> doc_save(DocState& state, bool force, std::optional<uint64_t> epoch) {
  Json raced;  // the announcement of a write that raced the save
  Result<Json> saved = state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = require_open(slot);
    if (!open) return Err{open.error()};
    OpenDoc& o = **open;
    if (Status err = check_epoch(o, epoch, false); !err) return Err{err.error()};
    if (o.conflict_held) return Err{"vx:conflict-held"};
    if (!o.dirty && !force && !o.persist_pending) return Json();
    std::string kept;
    if (Status err = save_open_doc(o, force, &kept); !err) return Err{err.error()};
    if (o.conflict_held) raced = Json{{"epoch", o.epoch}, {"path", o.path}};
    return kept.empty() ? Json() : Json(lossy_utf8(kept));
  });
  if (!raced.is_null() && state.hooks().emit) state.hooks().emit("doc-external-change", raced);
  return saved;
}

void save_if_dirty(DocState& state) {
  const std::optional<std::string> fallback = fallback_or_nothing();
  auto done = state.try_locked<bool>([&](std::optional<OpenDoc>& slot) -> Result<bool> {
    if (!slot) return true;
    if (!slot->conflict_held && slot->dirty) {
      const Status saved = save_open_doc(*slot, false);
      if (saved) return true;
      logger("store")->warn("lifecycle save failed: {}", saved.error());
      if (!slot->conflict_held) {
        // The process may end next: the text must be somewhere. The document
        // stays dirty, since its own file still lacks it.
        Result<std::string> bundle = install_rescue_checkpoint(*slot, {}, fallback);
        slot->dirty = true;
        if (bundle) logger("store")->warn("kept the unsaved version at {}", *bundle);
        else logger("store")->error("could not keep the unsaved version anywhere: {}", bundle.error());
        return true;
      }
    }
    if (slot->conflict_held) {
      Result<std::string> bundle = ensure_held_checkpoint(*slot, fallback);
      if (bundle)
        logger("store")->warn("leaving with an unresolved external change; kept the in-memory version at {}", *bundle);
      else
        logger("store")->error(
            "leaving with an unresolved external change and could not keep the in-memory version: {}",
            bundle.error());
    }
    return true;
  });
  if (done) return;
  logger("store")->warn("lifecycle save skipped: the document is busy elsewhere");
  // What holds the lock may be stuck on a file for good, and the process
  // may end next: the words as the last operation left them go aside.
  const std::optional<LastWords> words = state.last_words();
  if (!words || !words->dirty) return;
  Result<std::string> kept = keep_discarded(words->path, words->stem, serialize(words->doc), fallback);
  if (kept) logger("store")->warn("kept the unsaved version at {}", *kept);
  else logger("store")->error("could not keep the unsaved version anywhere: {}", kept.error());
}

}  // namespace plumeo::store
