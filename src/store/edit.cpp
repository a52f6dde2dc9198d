// The commands that change the open document's tree: verbs, body edits,
// graveyarding and captures. Each works on a copy and replaces the open tree
// only when the change succeeded.
#include <unordered_set>

#include "edges.h"
#include "journal.h"
#include "store/changes.h"
#include "store/commands.h"
#include "store/internal.h"
#include "util/ulid.h"
#include "verbs.h"

namespace plumeo::store {
namespace {

// This title and the one below are in the document's language and are handed to
// ensure_convention_node with a role. The code here finds the two sections by role or id, never by
// comparing titles.
constexpr std::string_view kInboxTitle = "收集箱";
constexpr std::string_view kGraveTitle = "坟场";

// The open document after the epoch rule (absent epochs accepted).
Result<OpenDoc*> editable(std::optional<OpenDoc>& slot, std::optional<uint64_t> epoch) {
  // A missing document is reported before a stale epoch. capture repeats these two steps itself
  // because its conflict check has to come between them.
  Result<OpenDoc*> open = require_open(slot);
  if (open)
    if (Status err = check_epoch(**open, epoch, true); !err) return Err{err.error()};
  return open;
}

// Turns a found cycle into an error that names its members in order: entries "a" and "b" read
// "embed cycle: a → b". No cycle gives an ok status.
Status cycle_error(const Doc& doc, LinkCache& links) {
  std::optional<std::vector<std::string>> cycle = embed_cycle(doc, links);
  if (!cycle) return {};
  std::string msg = "embed cycle: ";
  for (size_t i = 0; i < cycle->size(); ++i) msg += (i ? " → " : "") + (*cycle)[i];
  return Err{msg};
}

// Whether the open tree stands in canonical order, or holds no embed cycle:
// each worked out at most once per version of the tree.
bool ordered(const OpenDoc& o) {
  TreeFacts& f = facts(o);
  if (!f.ordered) f.ordered = verbs::in_canonical_order(o.doc);
  return *f.ordered;
}
// The shortcuts in verb_apply and node_set_body lean on this: they may skip the full search only
// when the tree they started from had no cycle.
bool acyclic(const OpenDoc& o) {
  TreeFacts& f = facts(o);
  if (!f.acyclic) f.acyclic = !embed_cycle(o.doc, caches(o).links);
  return *f.acyclic;
}
// After an edit passed the cycle check: what is known of the new tree.
void checked(const OpenDoc& o, std::optional<bool> in_order) {
  // Call this once o.doc holds the new tree, since the facts are about the tree now open. An empty
  // `in_order` means not known, so ordered works it out when next asked.
  TreeFacts& f = facts(o);
  f.ordered = in_order;
  f.acyclic = true;
}

Json verb_result(const std::string& focus, const OpenDoc& open, std::optional<uint64_t> base) {
  Json r;
  r["focus"] = focus;
  r["snapshot"] = make_answer(open, base);
  return r;
}

// The materials and discussions of the absorbed section follow the survivor.
void merge_follow_up(const Hooks& hooks, OpenDoc& open, const std::string& absorbed, const std::string& survivor) {
  // An absorbed section that is still in the tree was not merged away, so its materials and
  // discussions stay with it.
  if (open.doc.get(absorbed)) return;
  const Node* s = open.doc.get(survivor);
  const std::string title = s ? s->title : "";
  AnchorMove move{absorbed, survivor, {}, {}};
  // Either hook may be unset; its list then stays empty and counts as nothing moved.
  if (hooks.reanchor_materials) move.materials = hooks.reanchor_materials(open.path, absorbed, survivor, title);
  if (hooks.reanchor_discussions) move.discussions = hooks.reanchor_discussions(open.path, absorbed, survivor, title);
  const size_t moved = move.materials.size() + move.discussions.size();
  if (moved == 0) return;
  // verb_apply calls this after push_undo, so the merge's own entry is already in the undo list
  // when the move is attached.
  attach_anchors(open.undo, std::move(move));
  append_soft(open.path, event("material-follow-merge", survivor, {{"from", absorbed}, {"move", moved}}));
}

// The ids of `after` in walk order that `before` lacks.
std::vector<std::string> new_ids(const Doc& before, const Doc& after) {
  std::vector<std::string> ids;
  after.walk(kRootId, [&](const Node& n) {
    if (!before.get(n.id)) ids.push_back(n.id);
  });
  return ids;
}

// True when both trees hold the same ids and each node has the same children in the same order;
// titles and bodies are not compared. Equal sizes plus every old id being found rule out an added
// node.
bool same_shape(const Doc& before, const Doc& after) {
  if (before.size() != after.size()) return false;
  bool same = true;
  before.for_each([&](const Node& n) {
    const Node* m = after.get(n.id);
    same = same && m && m->children == n.children;
  });
  return same;
}

// Strips ASCII whitespace only. None of these bytes occurs inside a multi-byte UTF-8 character, so
// a trim cannot cut one in half.
std::string_view trim_ws(std::string_view s) {
  const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "？a" is four bytes, of which
// two are continuations, so it counts 2.
size_t scalar_count(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The whole-document path: the edited tree written out and read back.
Doc reread_with_body(const OpenDoc& open, const std::string& id, const std::string& body) {
  // The edit goes into a copy, so the open tree is untouched if the result is later refused. `id`
  // must exist, as get_mut is dereferenced unchecked; node_set_body looks it up first.
  Doc edited = open.doc;
  edited.get_mut(id)->body = Text(body);
  return canonicalize(edited, open.stem);
}

// The snapshot is made under the lock together with the id, so both describe the same state once
// the lock is released.
struct Captured {
  std::string id;
  Json snapshot;
};

// Adds the text as the last child of the inbox, creating the inbox if needed, and saves at once.
// Up to the save the open tree is replaced only after every check has passed; a failed save then
// rolls everything back.
Result<Captured> capture(std::optional<OpenDoc>& slot, const std::string& text, const std::string& kind,
                         std::optional<uint64_t> epoch, std::optional<uint64_t> base) {
  Result<OpenDoc*> open = require_open(slot);
  if (!open) return Err{open.error()};
  OpenDoc& o = **open;
  // Refused up front, because a capture succeeds only if it can be saved.
  if (o.conflict_held) return Err{"vx:conflict-held"};
  if (Status err = check_epoch(o, epoch, true); !err) return Err{err.error()};

  // Copied before the inbox is ensured, so one undo step takes back both the capture and an inbox
  // made for it.
  const Doc before = o.doc;
  const bool was_dirty = o.dirty;
  Ensured inbox = ensure_convention_node(o.doc, NodeRole::Inbox, std::string(kInboxTitle), o.stem);
  Doc& tree = inbox.doc;

  const std::string_view whole = trim_ws(text);
  // The first line becomes the title and the rest the body: "Buy milk\n\n2 litres" gives "Buy
  // milk" and "2 litres". Without a newline, npos makes the whole text the title.
  const size_t nl = whole.find('\n');
  std::string title(trim_ws(whole.substr(0, nl)));
  const std::string body(nl == std::string_view::npos ? std::string_view() : trim_ws(whole.substr(nl + 1)));
  if (kind == "question") {
    // The overlay teaches typing the mark to ask a question; the kind already
    // carries it, so a typed mark is not stored a second time.
    for (std::string_view mark : {std::string_view("？"), std::string_view("?")}) {
      // At most one mark is dropped, then the full-width one is put in front: "? why" and "why"
      // both become "？why".
      if (title.starts_with(mark)) {
        title = std::string(trim_ws(std::string_view(title).substr(mark.size())));
        break;
      }
    }
    title = "？" + title;
  }

  // `box` refers into `tree`, so it is read only here, before the tree is changed below.
  const Node& box = *tree.get(inbox.id);
  // An empty inbox at level 2 gives a capture at level 3, and one at level 6 stays at 6. With
  // children present, the last child's level is used instead, so the new section becomes its
  // sibling.
  int level = std::min(box.level + 1, 6);
  if (!box.children.empty()) {
    level = tree.get(box.children.back())->level;
    if (level > 6) return Err{"inbox nested too deep"};
  }
  Node n = fresh_node(new_ulid(), level, title, inbox.id);
  if (!body.empty()) n.body = Text(body + "\n");
  const std::string id = n.id;
  tree.get_mut(inbox.id)->children.push_back(id);
  tree.put(std::move(n));
  Doc result = canonicalize(tree, o.stem);
  // The caller is given this id, so it must have survived the rewrite into canonical form.
  if (!result.get(id)) return Err{"capture failed to canonicalize"};

  o.doc = std::move(result);
  const bool was_canonical = std::exchange(o.canonical, true);
  // Set aside before push_undo, so that a failed save can put the redo steps back.
  std::vector<UndoEntry> redo = std::move(o.redo);
  std::optional<UndoEntry> evicted = push_undo(o, before);
  o.dirty = true;
  if (Status err = save_open_doc(o, false); !err) {
    // A capture that cannot reach the file leaves no trace.
    o.doc = std::move(o.undo.back().tree);
    // This drops the entry pushed above, whose tree has just been moved out. An entry that
    // push_undo evicted returns to the front, the oldest end.
    o.undo.pop_back();
    if (evicted) o.undo.push_front(std::move(*evicted));
    o.redo = std::move(redo);
    o.dirty = was_dirty;
    o.canonical = was_canonical;
    return Err{err.error()};
  }
  append_soft(o.path, event("capture", id, {{"kind", kind}, {"chars", scalar_count(text)}}));
  return Captured{id, make_answer(o, base)};
}

}  // namespace

Result<Json> verb_apply(DocState& state, const Verb& verb, std::optional<uint64_t> epoch,
                        std::optional<uint64_t> base) {
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = editable(slot, epoch);
    if (!open) return Err{open.error()};
    OpenDoc& o = **open;
    // The graveyard section itself cannot be deleted either, only what lies beneath it.
    if (verb.kind == VerbKind::Delete) {
      const std::optional<std::string> grave = role_node(o.doc, NodeRole::Grave);
      if (!grave || verb.node == *grave || !o.doc.is_in_subtree(verb.node, *grave))
        return Err{"permanent delete applies inside the graveyard only"};
    }
    // A merge takes in the next sibling, whose id must be noted before the tree changes. With
    // children a, b, c, merging a notes b; merging c notes nothing.
    std::optional<std::string> absorbed;
    if (verb.kind == VerbKind::Merge)
      if (auto pos = o.doc.position(verb.node)) {
        const auto& kids = o.doc.get(pos->first)->children;
        if (pos->second + 1 < kids.size()) absorbed = kids[pos->second + 1];
      }

    // The last argument tells apply that the tree is already canonical and in order. The open tree
    // is replaced only after the cycle check below.
    Result<Applied> applied = apply(o.doc, verb, o.stem, o.canonical && ordered(o));
    if (!applied) return Err{applied.error()};
    // A verb done in place changes no body, so no embed.
    if (!applied->in_place || !acyclic(o))
      if (Status err = cycle_error(applied->doc, caches(o).links); !err) return Err{err.error()};
    Doc before = std::exchange(o.doc, std::move(applied->doc));
    checked(o, applied->in_place ? std::optional(true) : std::nullopt);
    o.canonical = true;
    o.dirty = true;
    push_undo(o, std::move(before));
    if (verb.kind == VerbKind::Merge) mark_folded(o);
    append_soft(o.path, event("verb", verb.node, {{"verb", kind_name(verb.kind)}}));
    if (absorbed) merge_follow_up(state.hooks(), o, *absorbed, verb.node);
    return verb_result(applied->focus, o, base);
  });
}

Result<Json> node_set_body(DocState& state, const std::string& id, const std::string& body,
                           std::optional<uint64_t> epoch, std::optional<uint64_t> base) {
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = editable(slot, epoch);
    if (!open) return Err{open.error()};
    OpenDoc& o = **open;
    const Node* now = o.doc.get(id);
    if (!now) return Err{"unknown node " + id};
    // Worked out now because `now` points into the open tree, which is exchanged further down.
    const bool changed = now->body != body;
    // The quick path needs a tree already canonical and in order. When replace_body gives nothing,
    // the whole document is reread, which may split the body into new sections.
    std::optional<Doc> in_place = o.canonical && ordered(o) ? replace_body(o.doc, id, body, true) : std::nullopt;
    Doc result = in_place ? std::move(*in_place) : reread_with_body(o, id, body);
    LinkCache& links = caches(o).links;
    // Replacing one body of a tree without cycles can close one only
    // through that body's own embeds.
    if (!in_place || !acyclic(o) || embeds_return(result, id, links))
      if (Status err = cycle_error(result, links); !err) return Err{err.error()};

    Doc before = std::exchange(o.doc, std::move(result));
    checked(o, in_place ? std::optional(true) : std::nullopt);
    // The old body is no longer in the open tree, so its cached links are dropped; `before` still
    // holds that text.
    if (in_place && changed) links.forget(before.get(id)->body);
    o.canonical = true;
    o.dirty = true;
    if (changed) retire_folded_steps(o, id);
    Json r;
    const bool structure = !in_place && !same_shape(before, o.doc);
    r["structureChanged"] = structure;
    r["newIds"] = Json::array();
    // Only a change of structure pushes an undo step here; a plain body edit does not. The new ids
    // are collected first, since `before` is moved into the undo list.
    if (structure) {
      const std::vector<std::string> fresh = new_ids(before, o.doc);
      r["newIds"] = fresh;
      append_soft(o.path, event("split-by-edit", id, {{"new", fresh}}));
      push_undo(o, std::move(before));
    }
    r["snapshot"] = make_answer(o, base);
    return r;
  });
}

Result<Json> node_graveyard(DocState& state, const std::string& id, std::optional<uint64_t> epoch,
                            std::optional<uint64_t> base) {
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = editable(slot, epoch);
    if (!open) return Err{open.error()};
    OpenDoc& o = **open;
    if (id == kRootId) return Err{"cannot graveyard the root"};
    // An unknown id passes this test and is left to the steps below.
    if (const Node* n = o.doc.get(id); n && n->role) return Err{"vx:role-node-fixed"};

    // The graveyard is ensured in a separate tree, so a refused move does not leave a new, empty
    // one in the open document.
    Ensured grave = ensure_convention_node(o.doc, NodeRole::Grave, std::string(kGraveTitle), o.stem);
    if (grave.doc.is_in_subtree(id, grave.id)) return Err{"already in the graveyard"};
    Result<Applied> moved = apply(grave.doc, Verb{VerbKind::Move, id, "", grave.id}, o.stem);
    if (!moved) return Err{moved.error()};
    Doc before = std::exchange(o.doc, std::move(moved->doc));
    o.canonical = true;
    o.dirty = true;
    push_undo(o, std::move(before));
    append_soft(o.path, event("verb", id, {{"verb", "graveyard"}}));
    return verb_result(id, o, base);
  });
}

Result<Json> doc_capture(DocState& state, const std::string& text, const std::string& kind,
                         std::optional<uint64_t> epoch, std::optional<uint64_t> base) {
  Result<Captured> c = state.locked<Captured>(
      [&](std::optional<OpenDoc>& slot) { return capture(slot, text, kind, epoch, base); });
  if (!c) return Err{c.error()};
  Json r;
  r["focus"] = c->id;
  r["snapshot"] = std::move(c->snapshot);
  return r;
}

// Takes no epoch or base: the capture goes to whichever document is open, and the answer is a full
// snapshot.
Result<std::string> api_capture(DocState& state, const std::string& text, const std::string& kind) {
  Result<Captured> c = state.locked<Captured>(
      [&](std::optional<OpenDoc>& slot) { return capture(slot, text, kind, std::nullopt, std::nullopt); });
  if (!c) return Err{c.error()};
  // Emitted after `locked` has returned, so the hook does not run inside the locked section.
  if (state.hooks().emit) state.hooks().emit("doc-refresh", c->snapshot);
  return c->id;
}

}  // namespace plumeo::store
