// The document store's state: at most one open document, owned by DocState
// behind one mutex. Every command that reads or changes the document runs
// under that lock; helpers here take the locked OpenDoc.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "journal.h"
#include "model.h"
#include "util/result.h"
#include "util/sha256.h"

namespace plumeo::store {

using Json = nlohmann::ordered_json;

// Materials and discussions that followed a step from one node to another.
struct AnchorMove {
  std::string from;
  std::string to;
  std::vector<std::string> materials;
  std::vector<std::string> discussions;
};

struct UndoEntry {
  std::vector<std::string> changed;  // ids whose body differs between before and after
  std::vector<std::string> folded;   // for a merge: changed plus the ids it removed
  std::optional<AnchorMove> anchor_move;
  Doc tree;  // undo: the tree before the step; redo: the tree before it was undone
  // The bodies that applying the entry would overwrite (`changed`) or drop
  // (nodes missing from `tree`), as they stood when it was pushed: text that
  // differs from these was written since, and must not be thrown away.
  std::vector<std::pair<std::string, Text>> bodies_then;
};

struct RescueMaterialFields {
  std::optional<std::string> note, title, cite;
  auto operator<=>(const RescueMaterialFields&) const = default;
};
struct RescueMaterial {
  std::string id;
  RescueMaterialFields fields;
  auto operator<=>(const RescueMaterial&) const = default;
};
struct RescueCheckpoint {
  std::string document;  // the bundle's .md file
  std::string details;   // its .materials.json file
  std::vector<RescueMaterial> materials;
  Digest document_digest;
  Digest details_digest;
};

struct DocCaches;  // store/changes.h
struct OpenWork;   // store/internal.h

struct OpenDoc {
  std::string path;
  std::string stem;
  std::deque<UndoEntry> undo;  // newest last, at most kUndoLimit
  std::vector<UndoEntry> redo;  // newest last
  std::optional<RescueCheckpoint> rescue;
  Doc doc;
  uint64_t epoch = 0;
  bool dirty = false;
  bool persist_pending = false;  // a load-time migration has not reached the file
  bool conflict_held = false;    // another program changed the file; saving is refused
  // The revisions last sent and each body's links (store/changes.h): a
  // record kept for later answers, not part of the document.
  mutable std::shared_ptr<DocCaches> caches;
  // `doc` is what canonicalize gives for it, so a body edit that reads back
  // as itself may skip the whole re-read (a loaded tree may not be yet).
  bool canonical = false;
  // The tree as read from the file, until the first save hands it to the
  // history: the text before the first edit must be findable too.
  std::optional<Doc> unrecorded;
  int64_t opened_at = 0;  // ms since 1970
  // What the first save needs of the tree as opened, being worked out on
  // another thread; taken by that save.
  std::shared_future<std::shared_ptr<OpenWork>> open_work;
};

inline constexpr size_t kUndoLimit = 100;

// What the store calls in its neighbours. Each seam is optional: an unset
// one does nothing (no materials move, no scope is granted, …).
struct Hooks {
  // Moves every record anchored at `from` onto `to`; returns the moved ids.
  using ReanchorAll = std::function<std::vector<std::string>(const std::string& doc_path, const std::string& from,
                                                             const std::string& to, const std::string& to_title)>;
  // Moves the listed records onto `target`; returns how many moved.
  using ReanchorIds = std::function<size_t(const std::string& doc_path, const std::vector<std::string>& ids,
                                           const std::string& target, const std::string& title)>;
  ReanchorAll reanchor_materials, reanchor_discussions;
  ReanchorIds reanchor_material_ids, reanchor_discussion_ids;
  std::function<void(const std::string& folder)> grant_asset_scope;
  // Captures text that reached no window into the newly opened document;
  // true when the document changed.
  std::function<bool()> flush_injections;
  std::function<void(const std::string& event, const Json& payload)> emit;
};

// The open document as the last operation under the lock left it, kept
// beside the lock: the exit keeps these words even while an operation
// stuck on a file holds the lock. A copy of the tree shares its sections.
struct LastWords {
  std::string path, stem;
  Doc doc;
  bool dirty = false;
};

class DocState {
 public:
  explicit DocState(Hooks hooks = {}) : hooks_(std::move(hooks)) {}

  // Runs f(std::optional<OpenDoc>&) under the lock. A failure that escapes f
  // poisons the state: that call and every later one fail with
  // "state lock poisoned". Running out of memory fails only that call.
  // The journal lines f appends are written once the lock is released.
  template <class T, class F>
  Result<T> locked(F&& f) {
    DeferAppends after_unlock;
    std::unique_lock lock(mu_);
    return run_locked<T>(f);
  }
  // As locked, but gives up at once when another operation holds the lock.
  template <class T, class F>
  std::optional<Result<T>> try_locked(F&& f) {
    DeferAppends after_unlock;
    std::unique_lock lock(mu_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return run_locked<T>(f);
  }

  const Hooks& hooks() const { return hooks_; }
  Hooks& hooks() { return hooks_; }

  // Never waits for the store's lock.
  std::optional<LastWords> last_words() {
    std::lock_guard lock(words_mu_);
    return words_;
  }

 private:
  void remember_words() noexcept {
    try {
      std::lock_guard lock(words_mu_);
      if (!slot_) {
        words_.reset();
        return;
      }
      words_ = LastWords{slot_->path, slot_->stem, slot_->doc, slot_->dirty};
    } catch (...) {
      // Out of memory: the words kept from the operation before still stand.
    }
  }

  template <class T, class F>
  Result<T> run_locked(F& f) {
    if (poisoned_) return Err{"state lock poisoned"};
    try {
      Result<T> r = f(slot_);
      remember_words();
      return r;
    } catch (const std::bad_alloc&) {
      // Structural changes build on copies; poisoning here would refuse every
      // later save of the writer's work over one oversized request.
      return Err{"not enough memory for this command"};
    } catch (...) {
      poisoned_ = true;
      return Err{"state lock poisoned"};
    }
  }

  std::mutex mu_;
  bool poisoned_ = false;
  std::optional<OpenDoc> slot_;
  Hooks hooks_;
  std::mutex words_mu_;  // guards words_; held for a copy only
  std::optional<LastWords> words_;
};

// The open document, or "no document open".
Result<OpenDoc*> require_open(std::optional<OpenDoc>& slot);
// The epoch rule: a present epoch must be the open document's; an absent one
// is accepted only where `null_ok`.
Status check_epoch(const OpenDoc& open, std::optional<uint64_t> epoch, bool null_ok);

// The next document epoch (1 for the first load of the run).
uint64_t next_epoch();
// What a snapshot carries of the bodies. `later`: every body empty and
// "outlineOnly" set, so a large document's outline can be shown before its
// text has travelled; doc_bodies then hands out that revision's bodies.
enum class Bodies { all, later };
// The snapshot sent to the front end; every call takes a new revision.
Json make_snapshot(const OpenDoc& open, Bodies bodies = Bodies::all);
// A new snapshot revision.
uint64_t next_rev();

// The first node in walk order carrying the role.
std::optional<std::string> role_node(const Doc& doc, NodeRole role);
bool same_path(const std::string& a, const std::string& b);
// "rescued" in the application's data folder.
Result<std::string> rescue_fallback_dir();

}  // namespace plumeo::store
