// Undo and redo of structural steps. A step keeps the whole tree as it was
// (sharing every unchanged node with its neighbours); restoring it carries
// over body text typed since, so that undo never throws away writing.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "journal.h"
#include "store/changes.h"
#include "store/commands.h"
#include "store/internal.h"
#include "util/log.h"

namespace plumeo::store {
namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Moves the step's records back onto `target` (undo: from, redo: to).
void replay_anchors(const Hooks& hooks, const OpenDoc& open, const AnchorMove& move, const std::string& target) {
  const Node* t = open.doc.get(target);
  const std::string title = t ? t->title : "";
  size_t moved = 0;
  if (hooks.reanchor_material_ids) moved += hooks.reanchor_material_ids(open.path, move.materials, target, title);
  if (hooks.reanchor_discussion_ids) moved += hooks.reanchor_discussion_ids(open.path, move.discussions, target, title);
  const size_t total = move.materials.size() + move.discussions.size();
  if (moved < total)
    logger("store")->warn("undo/redo re-anchored {}/{} side records onto {}", moved, total, target);
}

// Empty text counts as blank too, since all_of holds for an empty range.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Notes the bodies that applying `e` to `current` would overwrite or drop.
void record_bodies_then(UndoEntry& e, const Doc& current) {
  // The same entry is reused when it crosses to the other stack, so records made for the opposite
  // direction must go first.
  e.bodies_then.clear();
  for (const std::string& id : e.changed)
    if (const Node* n = current.get(id)) e.bodies_then.emplace_back(id, n->body);
  // Nodes the entry's tree lacks: only those the two versions do not share.
  current.diff(e.tree, [&](const Node* old, const Node* now) {
    if (!old) e.bodies_then.emplace_back(now->id, now->body);
  });
}

// True when applying `e` now would lose text written after it was recorded:
// a body it overwrites or a section it removes no longer reads as it did.
bool would_drop_text(const UndoEntry& e, const Doc& current) {
  // The map borrows ids and bodies from `e`, so the entry must stay in place while this runs. If a
  // step turned a body from "a" into "b", "b" is on record: undo goes ahead while the body still
  // reads "b" and is refused once it reads "bc".
  std::unordered_map<std::string_view, const Text*> then;
  for (const auto& [id, body] : e.bodies_then) then.emplace(id, &body);
  const auto written_since = [&](const Node& n) {
    const auto it = then.find(n.id);
    // A node without a record counts as written to unless it is blank, so an empty section added
    // since does not block the step.
    return it == then.end() ? !blank(n.body.view()) : !(*it->second == n.body);
  };
  for (const std::string& id : e.changed)
    if (const Node* n = current.get(id); n && written_since(*n)) return true;
  bool lost = false;
  current.for_each([&](const Node& n) { lost = lost || (!e.tree.get(n.id) && written_since(n)); });
  return lost;
}

enum class Direction { Undo, Redo };

// One entry serves both directions: it leaves one stack, its tree trades places with the
// document's, and it goes onto the other stack.
Result<Json> step(DocState& state, std::optional<uint64_t> epoch, std::optional<uint64_t> base, Direction dir) {
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = require_open(slot);
    if (!open) return Err{open.error()};
    OpenDoc& o = **open;
    if (Status err = check_epoch(o, epoch, true); !err) return Err{err.error()};
    const bool undo = dir == Direction::Undo;
    if (undo ? o.undo.empty() : o.redo.empty()) return Err{undo ? "nothing to undo" : "nothing to redo"};
    // Checked while the entry is still on its stack, so a refusal leaves both stacks and the
    // document as they were.
    if (would_drop_text(undo ? o.undo.back() : o.redo.back(), o.doc)) return Err{"vx:undo-would-drop-text"};

    UndoEntry e;
    if (undo) {
      e = std::move(o.undo.back());
      o.undo.pop_back();
    } else {
      e = std::move(o.redo.back());
      o.redo.pop_back();
    }
    // Must come before the swap: it copies newer bodies into the tree about to be restored, except
    // those in `changed`, whose old text the step brings back.
    carry_bodies_over(e.tree, o.doc, e.changed);
    std::swap(e.tree, o.doc);
    o.canonical = false;
    // Runs after the swap because the target's title is looked up in the restored tree.
    if (e.anchor_move) replay_anchors(state.hooks(), o, *e.anchor_move, undo ? e.anchor_move->from : e.anchor_move->to);
    record_bodies_then(e, o.doc);
    if (undo) o.redo.push_back(std::move(e));
    else o.undo.push_back(std::move(e));
    o.dirty = true;
    append_soft(o.path, event(undo ? "structural-undo" : "structural-redo", std::string(kRootId)));
    return make_answer(o, base);
  });
}

}  // namespace

// Expects `open.doc` to hold the result of the step already. With 100 entries on the stack, a push
// makes 101 and the oldest is handed back to the caller.
std::optional<UndoEntry> push_undo(OpenDoc& open, Doc before) {
  UndoEntry e;
  open.doc.diff(before, [&](const Node* old, const Node* now) {
    if (old && now && now->body != old->body) e.changed.push_back(old->id);
  });
  e.tree = std::move(before);
  record_bodies_then(e, open.doc);
  open.undo.push_back(std::move(e));
  std::optional<UndoEntry> evicted;
  if (open.undo.size() > kUndoLimit) {
    evicted = std::move(open.undo.front());
    open.undo.pop_front();
  }
  open.redo.clear();
  return evicted;
}

// Call after push_undo for the merge: it reads the newest entry, and the removed ids are those in
// its tree that the document no longer has.
void mark_folded(OpenDoc& open) {
  if (open.undo.empty()) return;
  UndoEntry& e = open.undo.back();
  e.folded = e.changed;
  e.tree.for_each([&](const Node& n) {
    if (!open.doc.get(n.id)) e.folded.push_back(n.id);
  });
}

void attach_anchors(std::deque<UndoEntry>& undo, AnchorMove move) {
  if (!undo.empty()) undo.back().anchor_move = std::move(move);
}

void retire_folded_steps(OpenDoc& open, const std::string& id) {
  std::optional<size_t> found;
  for (size_t i = open.undo.size(); i-- > 0;)
    if (contains(open.undo[i].folded, id)) {
      found = i;
      break;
    }
  const bool in_redo = std::any_of(open.redo.begin(), open.redo.end(),
                                   [&](const UndoEntry& e) { return contains(e.folded, id); });
  if (!found && !in_redo) return;
  // Older steps go as well, since undo could reach them only through the retired one. With five
  // entries and a match at index 2, the first three are erased and the two newest stay.
  if (found) open.undo.erase(open.undo.begin(), open.undo.begin() + static_cast<long>(*found + 1));
  open.redo.clear();
  logger("store")->info("{} undo steps and the redo stack retired: a merged body was edited",
                        found ? *found + 1 : 0);
}

void carry_bodies_over(Doc& restored, const Doc& current, const std::vector<std::string>& changed) {
  const std::unordered_set<std::string> keep(changed.begin(), changed.end());
  std::vector<std::string> ids;
  restored.for_each([&](const Node& n) {
    const Node* now = current.get(n.id);
    // Ids are collected first so that get_mut does not alter the tree during the walk. A node
    // missing from `current` keeps its restored body.
    if (now && !keep.contains(n.id) && !(now->body == n.body)) ids.push_back(n.id);
  });
  for (const std::string& id : ids) restored.get_mut(id)->body = current.get(id)->body;
}

Result<Json> doc_undo(DocState& state, std::optional<uint64_t> epoch, std::optional<uint64_t> base) {
  return step(state, epoch, base, Direction::Undo);
}
Result<Json> doc_redo(DocState& state, std::optional<uint64_t> epoch, std::optional<uint64_t> base) {
  return step(state, epoch, base, Direction::Redo);
}

}  // namespace plumeo::store
