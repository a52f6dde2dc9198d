/*
 * Carries each material command from the open document's path to the JSON files in its materials
 * folder. A command returns the error of the first step that fails, so a journal event follows
 * only a change that was made. Edits share edit_material, which keeps the read, the change and the
 * write under one lock, so two edits of one material cannot overwrite each other. The two moves at
 * the end journal nothing themselves and tell their caller what moved.
 */
#include "materials/commands.h"

#include <algorithm>

#include "journal.h"
#include "materials/confined.h"
#include "materials/lookup.h"
#include "util/clock.h"
#include "util/fsio.h"
#include "util/log.h"
#include "util/ulid.h"

namespace plumeo::materials {
namespace {

Result<std::string> folder_of(store::DocState& state) {
  Result<std::string> path = doc_path_of(state);
  if (!path) return path;
  return materials_dir(*path);
}

// Keys in `extra` replace the event's own, so callers keep clear of ts, ev and node.
void journal(const std::string& doc_path, const char* ev, const std::string& node, nlohmann::json extra) {
  append_soft(doc_path, event(ev, node, extra));
}

// Reads one material, changes it and writes it back, under its lock.
// `change` answers false to leave the file as it is.
template <class F>
Result<MaterialFile> edit_material(const std::string& folder, const std::string& id, F&& change) {
  const std::shared_ptr<std::mutex> mu = hold_material(folder, id);
  std::lock_guard lock(*mu);
  Result<MaterialFile> m = read_material(folder, id);
  // A declined change also returns the material as a success, so a caller that must know whether
  // it was written keeps its own flag, as reanchor_all does.
  if (!m || !change(*m)) return m;
  if (Status written = write_material(folder, *m); !written) return Err{written.error()};
  return m;
}

bool move_onto(MaterialFile& m, const std::string& to, const std::string& to_title) {
  m.anchor = to;
  m.anchor_title = to_title;
  m.updated_at = now_iso();
  return true;
}

Result<MaterialFile> build_collected(const CollectInput& in, const std::string& title) {
  MaterialFile m;
  m.url = clean(in.url);
  m.text = clean(in.text);
  // Both checks look at the cleaned value, so input that cleaning reduces to nothing counts as
  // missing.
  if (in.kind == "link" && !m.url) return Err{"a link needs a URL"};
  if (in.kind == "quote" && !m.text) return Err{"a quote needs some text"};
  m.id = new_ulid();
  m.anchor = in.anchor;
  m.anchor_title = title;
  m.kind = in.kind;
  m.created_at = m.updated_at = now_iso();
  m.note = clean(in.note);
  m.title = clean(in.title);
  m.excerpt = clean(in.excerpt);
  m.cite = clean(in.cite);
  return m;
}

}  // namespace

Result<Json> material_list(store::DocState& state, const DiscussionRows& discussions) {
  Result<std::string> path = doc_path_of(state);
  if (!path) return Err{path.error()};
  Result<std::string> folder = materials_dir(*path);
  if (!folder) return Err{folder.error()};
  std::vector<Json> rows;
  for (const MaterialFile& m : scan(*folder)) rows.push_back(meta_of(m, *folder));
  if (discussions)
    for (Json& row : discussions(*path)) rows.push_back(std::move(row));
  // Times are compared as strings, so they must share one format. A row without updatedAt counts
  // as empty and goes last.
  std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
    return a.value("updatedAt", "") > b.value("updatedAt", "");
  });
  return Json(std::move(rows));
}

Result<Json> material_get(store::DocState& state, const std::string& id) {
  Result<std::string> folder = folder_of(state);
  if (!folder) return Err{folder.error()};
  Result<MaterialFile> m = read_material(*folder, id);
  if (!m) return Err{m.error()};
  return to_json(*m);
}

Result<Json> material_collect(store::DocState& state, const CollectInput& input) {
  if (input.kind != "link" && input.kind != "quote") return Err{"unknown material kind " + input.kind};
  Result<DocAnchor> at = doc_and_anchor(state, input.anchor);
  if (!at) return Err{at.error()};
  Result<std::string> folder = materials_dir(at->doc_path);
  if (!folder) return Err{folder.error()};
  Result<MaterialFile> m = build_collected(input, at->title);
  if (!m) return Err{m.error()};
  // No lock is needed: build_collected has just made the id, so no other writer knows it. The
  // folder is created here if missing.
  if (Status written = write_material(*folder, *m); !written) return Err{written.error()};
  journal(at->doc_path, "material-collect", m->anchor, {{"kind", m->kind}, {"material", m->id}});
  return meta_of(*m, *folder);
}

Result<Json> material_update(store::DocState& state, const std::string& id, const MaterialEdit& edit,
                             std::optional<uint64_t> epoch) {
  // The id becomes part of a lock key and a file name, and hold_material does not check it, so the
  // check comes first.
  if (Status checked = checked_id(id); !checked) return Err{checked.error()};
  // The conflict hold guards the document's file, not the materials beside it.
  Result<std::string> path = state.locked<std::string>([&](std::optional<store::OpenDoc>& slot) -> Result<std::string> {
    Result<store::OpenDoc*> open = store::require_open(slot);
    if (!open) return Err{open.error()};
    // The epoch check and the copy of the path share one hold of the store's lock, so both concern
    // the same open document.
    if (Status err = store::check_epoch(**open, epoch, /*null_ok=*/false); !err) return Err{err.error()};
    return (*open)->path;
  });
  if (!path) return Err{path.error()};
  Result<std::string> folder = materials_dir(*path);
  if (!folder) return Err{folder.error()};
  Result<MaterialFile> m = edit_material(*folder, id, [&](MaterialFile& f) {
    if (edit.note) f.note = clean(edit.note);
    if (edit.title) f.title = clean(edit.title);
    if (edit.cite) f.cite = clean(edit.cite);
    f.updated_at = now_iso();
    return true;
  });
  if (!m) return Err{m.error()};
  journal(*path, "material-note", m->anchor, {{"material", id}});
  return meta_of(*m, *folder);
}

Result<Json> material_reanchor(store::DocState& state, const std::string& id, const std::string& anchor) {
  if (Status checked = checked_id(id); !checked) return Err{checked.error()};
  Result<DocAnchor> at = doc_and_anchor(state, anchor);
  if (!at) return Err{at.error()};
  Result<std::string> folder = materials_dir(at->doc_path);
  if (!folder) return Err{folder.error()};
  std::string from;
  Result<MaterialFile> m = edit_material(*folder, id, [&](MaterialFile& f) {
    // Taken under the material's lock, so the journal names the anchor this move really replaced.
    from = f.anchor;
    return move_onto(f, anchor, at->title);
  });
  if (!m) return Err{m.error()};
  journal(at->doc_path, "material-reanchor", anchor, {{"from", from}, {"material", id}});
  return meta_of(*m, *folder);
}

Result<Json> material_delete(store::DocState& state, const std::string& id) {
  if (Status checked = checked_id(id); !checked) return Err{checked.error()};
  Result<std::string> path = doc_path_of(state);
  if (!path) return Err{path.error()};
  Result<std::string> folder = materials_dir(*path);
  if (!folder) return Err{folder.error()};
  std::string anchor;
  {
    const std::shared_ptr<std::mutex> mu = hold_material(*folder, id);
    std::lock_guard lock(*mu);
    // A file that cannot be read as this material is not deleted; the read also supplies the
    // anchor and blob needed below.
    Result<MaterialFile> m = read_material(*folder, id);
    if (!m) return Err{m.error()};
    Result<Folder> dir = Folder::open(*folder);
    if (!dir) return Err{"cannot delete material: " + dir.error()};
    // The record goes before its blob: a failure in between leaves an unused blob, not a material
    // whose blob is missing.
    if (const int err = dir->remove(id + ".json")) return Err{"cannot delete material: " + errno_text(err)};
    anchor = m->anchor;
    // Only a blob inside the materials folder is ever removed: the stored
    // value may have been edited by hand.
    if (m->blob)
      if (Status removed = remove_inside(*dir, *m->blob); !removed)
        logger("materials")->warn("material {} deleted, its blob {} stayed: {}", id, *m->blob, removed.error());
  }
  journal(*path, "material-delete", anchor, {{"material", id}});
  return Json(nullptr);
}

std::vector<std::string> reanchor_all(const std::string& doc_path, const std::string& from, const std::string& to,
                                      const std::string& to_title) {
  std::vector<std::string> moved;
  Result<std::string> folder = materials_dir(doc_path);
  if (!folder) return moved;
  // The scan holds no lock and only picks candidates; each is read again under its lock. If it
  // finds X and Y at `from` and Y is moved before its turn, only X is moved and returned.
  for (const MaterialFile& seen : scan(*folder)) {
    if (seen.anchor != from) continue;
    bool still_there = false;
    // A material moved elsewhere since the scan stays where it was put.
    Result<MaterialFile> m = edit_material(*folder, seen.id, [&](MaterialFile& f) {
      still_there = f.anchor == from;
      return still_there && move_onto(f, to, to_title);
    });
    // The result is also good when the change was declined, and still_there is also true when the
    // write failed, so only both together mean a move.
    if (m && still_there) moved.push_back(seen.id);
  }
  return moved;
}

size_t reanchor_ids(const std::string& doc_path, const std::vector<std::string>& ids, const std::string& to,
                    const std::string& to_title) {
  Result<std::string> folder = materials_dir(doc_path);
  if (!folder) return 0;
  size_t moved = 0;
  // The present anchor is not compared. An id whose file is gone is skipped without stopping the
  // rest: three ids, one deleted, give 2.
  for (const std::string& id : ids)
    if (edit_material(*folder, id, [&](MaterialFile& f) { return move_onto(f, to, to_title); })) ++moved;
  return moved;
}

}  // namespace plumeo::materials
