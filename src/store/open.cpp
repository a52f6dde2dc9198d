// Opening, creating, closing and swapping the one open document.
#include <filesystem>
#include <future>

#include "journal.h"
#include "parse.h"
#include "store/changes.h"
#include "store/commands.h"
#include "store/disk.h"
#include "edges.h"
#include "store/history.h"
#include "store/internal.h"
#include "store/rescue.h"
#include "util/fsio.h"
#include "util/ulid.h"
#include "util/log.h"
#include "util/utf8.h"
#include "verbs.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInboxTitle = "收集箱";
constexpr std::string_view kGraveTitle = "坟场";

// Gives the role to the first aside child of the top section titled as the
// convention says, when no node carries it yet.
bool adopt_role(Doc& doc, NodeRole role, std::string_view title) {
  if (role_node(doc, role)) return false;
  const std::vector<std::string> kids = doc.get(doc.spec_root())->children;
  for (const std::string& id : kids) {
    const Node* n = doc.get(id);
    // A node that already carries another role is passed over, so the inbox and the grave can
    // never claim the same section.
    if (!n || !n->aside || n->role) continue;
    std::string_view t = n->title;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    // Only spaces and tabs are trimmed before this exact match: " 收集箱" is adopted, a longer title
    // such as "收集箱 2" is not.
    if (t != title) continue;
    Node* m = doc.get_mut(id);
    m->role = role;
    rebuild_heading_line(*m);
    return true;
  }
  return false;
}

// Epistemic tiers once written in Chinese.
bool migrate_tiers(Doc& doc) {
  static const std::pair<std::string_view, std::string_view> kOld[] = {
      {"可靠", "reliable"}, {"争议", "disputed"}, {"假设", "hypothesis"}};
  // The ids are collected first and the nodes changed afterwards, so nothing is edited while
  // for_each walks the document. A second run finds no old value and returns false, which spares
  // load_doc another save.
  std::vector<std::string> ids;
  doc.for_each([&](const Node& n) {
    for (const auto& [old, now] : kOld)
      if (n.epi == old) ids.push_back(n.id);
  });
  for (const std::string& id : ids) {
    Node* n = doc.get_mut(id);
    for (const auto& [old, now] : kOld)
      if (n->epi == old) n->epi = std::string(now);
    rebuild_heading_line(*n);
  }
  return !ids.empty();
}

void grant_asset_scope(const Hooks& hooks, const std::string& doc_path) {
  const fs::path folder = fs::path(doc_path).parent_path();
  std::error_code ec;
  // Three cases are refused: a bare "notes.md" has an empty parent, a folder may not exist, and
  // "/notes.md" lies in the root, which is its own parent. Granting the root would open the whole
  // disk, whereas "/a/notes.md" grants just "/a".
  if (folder.empty() || !fs::is_directory(folder, ec) || folder.parent_path() == folder) {
    logger("store")->warn("no asset scope granted for {}: it has no directory of its own", doc_path);
    return;
  }
  if (hooks.grant_asset_scope) hooks.grant_asset_scope(folder.string());
}

// Grants the folder and flushes waiting injections; a fresh snapshot when
// the flush changed the document.
Result<Json> after_swap(DocState& state, Swapped swapped) {
  grant_asset_scope(state.hooks(), swapped.path);
  // The callers have left the store's lock by now, so the flush hook runs without it. The lock is
  // then taken again for the new snapshot, and the document may have been closed in between; in
  // that case the snapshot from the swap is returned.
  if (!state.hooks().flush_injections || !state.hooks().flush_injections()) return std::move(swapped.snapshot);
  Result<Json> fresh = state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    return slot ? make_snapshot(*slot, swapped.bodies) : std::move(swapped.snapshot);
  });
  return fresh;
}

// A new document written over an existing file first keeps what it replaces:
// the file's bytes and, when it is the open document, its unsaved version.
Status keep_replaced(const std::string& path, const OpenDoc* open,
                     const std::optional<std::string>& fallback) {
  const std::string stem = stem_of(path);
  const auto keep = [&](std::string_view bytes) -> Status {
    Result<std::string> kept = keep_discarded(path, stem, bytes, fallback);
    if (!kept) return Err{"cannot keep the existing " + quoted_path(path) + ": " + kept.error()};
    logger("store")->info("kept the replaced version of {} at {}", path, *kept);
    return {};
  };
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) {
    std::string error;
    const std::optional<std::string> old = read_file(path, error);
    if (!old) return Err{"cannot read " + quoted_path(path) + ": " + error};
    if (!old->empty())
      if (Status err = keep(*old); !err) return err;
  }
  if (open && open->dirty)
    if (Status err = keep(serialize(open->doc)); !err) return err;
  return {};
}

}  // namespace

// Invalid bytes are replaced first because dump() throws on text that is not UTF-8, and a path may
// hold any bytes.
std::string quoted_path(const std::string& path) { return nlohmann::json(lossy_utf8(path)).dump(); }

// Without a fallback, recovery has just the folder beside the document to write to.
std::optional<std::string> fallback_or_nothing() {
  Result<std::string> fb = rescue_fallback_dir();
  return fb ? std::optional(*fb) : std::nullopt;
}

Result<OpenDoc> load_doc(const std::string& path) {
  std::string error;
  std::optional<std::string> text = read_file(path, error);
  if (text && !is_valid_utf8(*text)) {
    error = "stream did not contain valid UTF-8";
    text.reset();
  }
  if (!text) return Err{"cannot read " + quoted_path(path) + ": " + error};
  // The fingerprint of what was read is made on the other core while the text is parsed.
  std::future<Digest> digest = std::async(std::launch::async, [&text] { return sha256(*text); });

  OpenDoc open;
  open.path = path;
  open.stem = stem_of(path);
  open.doc = parse_inner(*text, open.stem, true);
  // Whether a book's sections stand in canonical order takes a while to
  // find out: a copy (sharing the nodes) is looked at on the other core
  // while the migrations below look at the tree.
  std::future<bool> in_order = std::async(std::launch::async | std::launch::deferred,
                                          [tree = open.doc] { return verbs::in_canonical_order(tree); });
  const bool read_as_is = !open.doc.rewritten && !open.doc.roles_repaired;
  open.unrecorded = open.doc;
  open.opened_at = history::now_ms();
  record_disk_state(path, digest.get());
  open.epoch = next_epoch();
  bool migrated = adopt_role(open.doc, NodeRole::Inbox, kInboxTitle);
  migrated = adopt_role(open.doc, NodeRole::Grave, kGraveTitle) || migrated;
  migrated = migrate_tiers(open.doc) || migrated;
  // A text read without a change is what the writer gives back for its
  // tree, and reading it again gives the same tree: in canonical order the
  // tree is its own canonical form, so the first edit needs no re-read.
  const bool ordered = in_order.get();
  if (read_as_is && !migrated && ordered) {
    open.canonical = true;
    facts(open).ordered = true;
  }

  if (open.doc.rewritten) {
    if (Status err = save_open_doc(open, false); !err) return Err{err.error()};
    open.doc.rewritten = false;
  } else if (migrated || open.doc.roles_repaired) {
    open.persist_pending = true;
    if (Status err = save_open_doc(open, false); !err)
      logger("store")->warn("could not persist marker migration for {}: {}", path, err.error());
  }
  open.doc.roles_repaired = false;
  if (open.unrecorded) open.open_work = start_open_work(path, *open.unrecorded);
  return open;
}

std::shared_future<std::shared_ptr<OpenWork>> start_open_work(const std::string& path, const Doc& opened) {
  try {
    return std::async(std::launch::async, [path, opened] {
             auto work = std::make_shared<OpenWork>();
             std::vector<const Node*> order = walk_order(opened);
             WrittenOrder& w = work->written.emplace(WrittenOrder{opened, order, {}});
             w.at.reserve(w.nodes.size());
             for (uint32_t i = 0; i < w.nodes.size(); ++i) w.at.emplace(w.nodes[i]->id, i);
             // A copy shares the nodes: the refresh copies only what it changes.
             Doc refreshed = opened;
             work->links_fresh = !refresh_link_titles(refreshed);
             work->staged = history::stage(path, opened, std::move(order));
             return work;
           })
        .share();
  } catch (const std::system_error& e) {
    // No thread to spare: the first save does the work itself.
    logger("store")->warn("could not prepare the first save of {}: {}", quoted_path(path), e.what());
    return {};
  }
}

Result<std::optional<std::string>> settle_before_release(OpenDoc& open, const std::optional<std::string>& fallback,
                                                         const std::string& reason) {
  if (open.conflict_held) {
    Result<std::string> bundle = ensure_held_checkpoint(open, fallback);
    if (!bundle) return Err{"vx:rescue-failed " + bundle.error()};
    logger("store")->warn("external change unresolved for {}; kept the in-memory version beside it", open.path);
    return std::optional<std::string>(*bundle);
  }
  if (open.dirty) {
    if (Status err = save_open_doc(open, false); !err) {
      // Another program's change is the writer's to resolve.
      if (open.conflict_held) return Err{err.error()};
      // The file cannot take the text (read-only, full, gone): it goes to a
      // recovery bundle instead, so that leaving never traps the writer.
      Result<std::string> bundle = install_rescue_checkpoint(open, {}, fallback);
      if (bundle) {
        logger("store")->warn("could not save {} ({}); kept the in-memory version at {}", open.path, err.error(), *bundle);
        return std::optional<std::string>(*bundle);
      }
      logger("store")->error("could not keep the unsaved version of {}: {}", open.path, bundle.error());
      if (err.error().starts_with("vx:")) return Err{err.error()};
      return Err{"cannot " + reason + " until " + quoted_path(open.path) + " is saved: " + err.error()};
    }
  }
  return std::optional<std::string>();
}

Result<Swapped> swap_document(std::optional<OpenDoc>& slot, const std::string& path,
                              const std::optional<std::string>& fallback, Bodies bodies) {
  if (slot) {
    auto settled = settle_before_release(*slot, fallback, "open another document");
    if (!settled) return Err{settled.error()};
  }
  Result<OpenDoc> loaded = load_doc(path);
  if (!loaded) return Err{loaded.error()};
  prepare_sidecar(path);
  append_soft(path, event("open", std::string(kRootId)));
  Json snapshot = make_snapshot(*loaded, bodies);
  slot = std::move(*loaded);
  return Swapped{std::move(snapshot), path, bodies};
}

Ensured ensure_convention_node(const Doc& doc, NodeRole role, const std::string& title, const std::string& stem) {
  if (std::optional<std::string> id = role_node(doc, role)) return {*id, doc, false};
  Doc copy = doc;
  const std::string top = copy.spec_root();
  const Node& top_node = *copy.get(top);
  // The new node takes the level of its last sibling, or one below the top section when there are
  // none. With the top at level 2 and no children it gets 3; after a last child at level 4 it gets
  // 4. The cap of 6 is Markdown's deepest heading.
  int level = top_node.level + 1;
  if (!top_node.children.empty())
    if (const Node* last = copy.get(top_node.children.back())) level = last->level;
  Node n = fresh_node(new_ulid(), std::min(level, 6), title, top);
  n.role = role;
  n.aside = true;
  rebuild_heading_line(n);
  // The id is copied here because n is moved into the document below.
  const std::string id = n.id;
  // Both steps are needed: the parent lists the id, and put() stores the node that the id refers
  // to. The caller's document stays untouched; the changed copy is returned.
  copy.get_mut(top)->children.push_back(id);
  copy.put(std::move(n));
  return {id, canonicalize(copy, stem), true};
}

Result<Json> doc_open(DocState& state, const std::string& requested, bool outline_first) {
  // Checked before the lock, so a FIFO, a device or a huge file never holds
  // the store. A symlink opens as its target: saves, the watcher and the
  // disk-state table then all follow the real file.
  std::string error;
  const std::optional<std::string> path = document_path(requested, error);
  if (!path) return Err{"cannot read " + quoted_path(requested) + ": " + error};
  const std::optional<std::string> fallback = fallback_or_nothing();
  std::error_code ec;
  // On failure file_size returns the largest possible value, which would pass as large, so the
  // error code is checked as well. The size decides only whether the snapshot carries the bodies
  // at once or leaves them for doc_bodies.
  const bool large = fs::file_size(*path, ec) >= kOutlineFirstBytes && !ec;
  const Bodies bodies = outline_first && large ? Bodies::later : Bodies::all;
  Result<Swapped> swapped = state.locked<Swapped>(
      [&](std::optional<OpenDoc>& slot) { return swap_document(slot, *path, fallback, bodies); });
  if (!swapped) return Err{swapped.error()};
  remove_stale_temps(*path);
  return after_swap(state, std::move(*swapped));
}

Result<Json> doc_new(DocState& state, const std::string& requested) {
  const std::optional<std::string> fallback = fallback_or_nothing();
  std::string path = requested;
  if (!fs::path(path).has_extension()) path += ".md";
  const std::string text = "# " + stem_of(path) + "\n\n";

  Result<Swapped> swapped = state.locked<Swapped>([&](std::optional<OpenDoc>& slot) -> Result<Swapped> {
    const bool replacing = slot && same_path(slot->path, path);
    if (replacing && slot->conflict_held) return Err{"vx:conflict-held"};
    if (slot && !replacing) {
      auto settled = settle_before_release(*slot, fallback, "create a document");
      if (!settled) return Err{settled.error()};
    }
    if (Status err = keep_replaced(path, replacing ? &*slot : nullptr, fallback); !err) return Err{err.error()};
    if (Status written = atomic_write(path, text, false); !written) return Err{written.error()};
    // The old tree must not be written over the new file by the swap.
    if (replacing) slot->dirty = false;
    Result<Swapped> s = swap_document(slot, path, fallback);
    if (!s && replacing)
      logger("store")->warn("{} was replaced but the new document could not be opened: {}", path, s.error());
    return s;
  });
  if (!swapped) return Err{swapped.error()};
  return after_swap(state, std::move(*swapped));
}

Result<Json> doc_close(DocState& state, std::optional<uint64_t> epoch) {
  const std::optional<std::string> fallback = fallback_or_nothing();
  if (!epoch) return Err{"vx:stale-document"};
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    if (!slot) return Json();
    if (Status err = check_epoch(*slot, epoch, false); !err) return Err{err.error()};
    auto settled = settle_before_release(*slot, fallback, "close this document");
    if (!settled) return Err{settled.error()};
    append_soft(slot->path, event("close", std::string(kRootId)));
    slot.reset();
    return *settled ? Json(lossy_utf8(**settled)) : Json();
  });
}

Result<Json> doc_snapshot(DocState& state) {
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = require_open(slot);
    if (!open) return Err{open.error()};
    return make_snapshot(**open);
  });
}

Result<Json> doc_bodies(DocState& state, std::optional<uint64_t> epoch, uint64_t rev, uint64_t start) {
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = require_open(slot);
    if (!open) return Err{open.error()};
    if (Status err = check_epoch(**open, epoch, false); !err) return Err{err.error()};
    const SentRevision* held = find_sent(**open, rev);
    if (!held || held->outline.empty())
      return Err{"revision " + std::to_string(rev) + " is not an outline this document still holds"};
    const std::vector<const Node*>& order = held->outline;
    if (start > order.size()) return Err{"no section at " + std::to_string(start) + " in revision " + std::to_string(rev)};
    Json out;
    Json& bodies = out["bodies"] = Json::array();
    size_t i = start, bytes = 0;
    for (; i < order.size() && bytes < kBodiesPartBytes; ++i) {
      bodies.push_back(order[i]->body.view());
      bytes += order[i]->body.size();
    }
    out["next"] = i < order.size() ? Json(i) : Json();
    return out;
  });
}

}  // namespace plumeo::store
