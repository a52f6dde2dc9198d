// Moving discussions to another section: by hand, after a merge removed
// their section, and back again when that merge is undone or redone. A live
// discussion moves in memory and is persisted; a stored one is rewritten.
#include <algorithm>

#include "discuss/commands.h"
#include "discuss/context.h"
#include "journal.h"
#include "util/clock.h"
#include "util/log.h"

namespace plumeo::discuss {
namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The live step of every move: the in-memory copy takes the new anchor and
// is written; a failed write puts the old one back.
bool move_anchor(Live& live, const std::string& to, const std::string& to_title) {
  DiscussionDoc& d = *live.doc;
  std::string old_anchor, old_title;
  {
    // The lock covers only the swap and is let go before persist. Anchor and title change together
    // under it, so no holder of data_mu sees one without the other.
    std::lock_guard data(d.data_mu);
    old_anchor = std::exchange(d.file.anchor, to);
    old_title = std::exchange(d.file.anchor_title, to_title);
  }
  if (Status err = persist(d); !err) {
    logger("discuss")->error("discussion persist failed while re-anchoring: {}", err.error());
    std::lock_guard data(d.data_mu);
    d.file.anchor = old_anchor;
    d.file.anchor_title = old_title;
    return false;
  }
  return true;
}

// Returns a copy, so the caller can compare it after the lock is gone.
std::string anchor_of(DiscussionDoc& d) {
  std::lock_guard data(d.data_mu);
  return d.file.anchor;
}

}  // namespace

// Tries the live copy first, holding the registry lock through the write, and rewrites the file
// only when the id is not in the registry. Either path journals the move only after its write
// succeeded. Locks are taken in the order registry_mu, data_mu.
Result<Json> discussion_reanchor(DiscussState& app, const std::string& id, const std::string& anchor) {
  if (Status checked = checked_id(id); !checked) return Err{checked.error()};
  Result<std::pair<std::string, std::string>> at = doc_and_title(app.docs, anchor);
  if (!at) return Err{at.error()};
  const auto& [doc_path, title] = *at;
  {
    std::lock_guard reg(app.registry_mu);
    if (auto it = app.registry.find(id); it != app.registry.end()) {
      DiscussionDoc& d = *it->second.doc;
      std::string old_anchor, old_title;
      Json meta;
      {
        std::lock_guard data(d.data_mu);
        old_anchor = std::exchange(d.file.anchor, anchor);
        old_title = std::exchange(d.file.anchor_title, title);
        // Taken under the same lock as the swap, so the answer shows the new anchor; it is dropped
        // if the write fails.
        meta = meta_of(d.file, true);
      }
      if (Status err = persist(d); !err) {
        std::lock_guard data(d.data_mu);
        d.file.anchor = old_anchor;
        d.file.anchor_title = old_title;
        return Err{err.error()};
      }
      append_soft(doc_path, event("discuss-reanchor", anchor, {{"discussion", id}}));
      return meta;
    }
  }
  Result<std::string> folder = discussions_dir(doc_path);
  if (!folder) return Err{folder.error()};
  Result<DiscussionFile> disk = read_file(*folder, id);
  if (!disk) return Err{"reanchor failed: " + disk.error()};
  if (Status err = write_file(doc_path, id, *disk, anchor, title); !err) return Err{"reanchor failed: " + err.error()};
  append_soft(doc_path, event("discuss-reanchor", anchor, {{"discussion", id}}));
  // A document can be held in memory without being in the registry; the answer then comes from
  // that copy.
  if (std::shared_ptr<DiscussionDoc> held = live_doc(file_path(*folder, id))) {
    std::lock_guard data(held->data_mu);
    return meta_of(held->file, false);
  }
  // The value in disk was read before the write and still has the old anchor, so the new values
  // are put in by hand for the answer.
  disk->anchor = anchor;
  disk->anchor_title = title;
  disk->updated_at = now_iso();
  return meta_of(*disk, false);
}

// Handles live discussions first, then files. Live matches all go into noted, but only written
// ones into moved: with live A written, live B failed and stored C written, the result is A and C,
// and B's file is not rewritten behind its live copy.
std::vector<std::string> reanchor_all(DiscussState& app, const std::string& doc_path, const std::string& from,
                                      const std::string& to, const std::string& to_title) {
  std::vector<std::string> moved, noted;
  {
    std::lock_guard reg(app.registry_mu);
    for (auto& [id, live] : app.registry) {
      if (anchor_of(*live.doc) != from) continue;
      noted.push_back(id);
      if (move_anchor(live, to, to_title)) moved.push_back(id);
    }
  }
  for (const DiscussionFile& f : scan_files(doc_path)) {
    if (f.anchor != from || contains(noted, f.id)) continue;
    if (write_file(doc_path, f.id, f, to, to_title)) moved.push_back(f.id);
  }
  return moved;
}

// Goes by id alone, whatever anchor a discussion has now. An id that is neither live nor stored
// adds nothing to the count.
size_t reanchor_ids(DiscussState& app, const std::string& doc_path, const std::vector<std::string>& ids,
                    const std::string& to, const std::string& to_title) {
  size_t moved = 0;
  std::vector<std::string> live_ids;
  {
    std::lock_guard reg(app.registry_mu);
    for (const std::string& id : ids)
      if (auto it = app.registry.find(id); it != app.registry.end()) {
        live_ids.push_back(id);
        if (move_anchor(it->second, to, to_title)) ++moved;
      }
  }
  // Live ids are passed over here even when their write failed, so that file and memory do not
  // part.
  for (const DiscussionFile& f : scan_files(doc_path))
    if (contains(ids, f.id) && !contains(live_ids, f.id) && write_file(doc_path, f.id, f, to, to_title)) ++moved;
  return moved;
}

}  // namespace plumeo::discuss
