/*
 * Runs the discussion commands against two sources: the registry of running processes and the
 * files beside the open document. Get, resume and close look in the registry first and turn to the
 * disk only for a discussion with no process there. Spawn launches the process before the first
 * save, while resume saves before it launches, and both undo their step when the next one fails. A
 * journal entry is added only once the command's work has succeeded. Where the registry and a
 * record are both needed, registry_mu is taken before data_mu.
 */
#include "discuss/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "discuss/context.h"
#include "discuss/process.h"
#include "discuss/prompts.h"
#include "journal.h"
#include "util/clock.h"
#include "util/fsio.h"
#include "util/ulid.h"

namespace plumeo::discuss {
namespace {

void journal(const std::string& doc_path, const char* ev, const std::string& node, nlohmann::json extra) {
  append_soft(doc_path, event(ev, node, extra));
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// One now_iso() call fills both stamps, so a new record starts with them equal. No session id is
// set here; resume takes a missing one as the sign to replay the transcript.
DiscussionFile new_file(const std::string& anchor, const std::string& title, const std::string& mode) {
  DiscussionFile f;
  f.id = new_ulid();
  f.anchor = anchor;
  f.anchor_title = title;
  f.mode = mode;
  f.state = "open";
  f.engine = default_engine();
  f.created_at = f.updated_at = now_iso();
  return f;
}

// Takes data_mu itself, so a caller must not already hold it: the mutex is not recursive. Holding
// registry_mu is fine, as resume does.
Json meta_now(DiscussionDoc& d, bool live) {
  std::lock_guard data(d.data_mu);
  return meta_of(d.file, live);
}

}  // namespace

Result<Json> discussion_list(DiscussState& app) {
  Result<std::string> path = open_doc_path(app.docs);
  if (!path) return Err{path.error()};
  // Taken once before the scan, so all rows are judged against the same set. The rows themselves
  // come from the files, so a turn not yet saved does not show in them.
  const std::vector<std::string> live = app.live_ids();
  std::vector<Json> rows;
  for (const DiscussionFile& f : scan_files(*path)) rows.push_back(meta_of(f, contains(live, f.id)));
  // Stamps are compared as text, which puts the newest first as long as they share one ISO format.
  // The stable sort keeps equal stamps in directory order.
  std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
    return a["updatedAt"].get_ref<const std::string&>() > b["updatedAt"].get_ref<const std::string&>();
  });
  return Json(std::move(rows));
}

Result<Json> discussion_get(DiscussState& app, const std::string& id) {
  {
    // A live discussion is answered from memory, which may be ahead of its file. The JSON is built
    // while both locks are held, so no turn can be added halfway through.
    std::lock_guard reg(app.registry_mu);
    if (auto it = app.registry.find(id); it != app.registry.end()) {
      std::lock_guard data(it->second.doc->data_mu);
      return to_json(it->second.doc->file);
    }
  }
  Result<std::string> path = open_doc_path(app.docs);
  if (!path) return Err{path.error()};
  Result<std::string> folder = discussions_dir(*path);
  if (!folder) return Err{folder.error()};
  Result<DiscussionFile> f = read_file(*folder, id);
  if (!f) return Err{f.error()};
  return to_json(*f);
}

Result<Json> discussion_delete(DiscussState& app, const std::string& id) {
  // The id becomes part of a file name below, so it is checked before any path is built from it.
  if (Status checked = checked_id(id); !checked) return Err{checked.error()};
  Result<std::string> path = open_doc_path(app.docs);
  if (!path) return Err{path.error()};
  Result<std::string> folder = discussions_dir(*path);
  if (!folder) return Err{folder.error()};
  {
    std::lock_guard reg(app.registry_mu);
    if (auto it = app.registry.find(id); it != app.registry.end()) {
      kill_live(it->second);
      app.registry.erase(it);
    }
  }
  const std::string file = file_path(*folder, id);
  const std::shared_ptr<FileGuard> g = guard_of(file);
  std::lock_guard io(g->io);
  // Set under the io lock and before the unlink. A save that was waiting for the lock then finds
  // the flag set and the file gone, and writes nothing, so a reader finishing late cannot bring
  // the discussion back.
  g->discarded = true;
  if (::unlink(file.c_str()) == 0) return Json(nullptr);
  const int err = errno;
  std::error_code ec;
  // If the file is still there, the flag is taken back so that saves go on as before. If it was
  // already gone, the flag stays set and the error is still returned. The errno was copied first
  // because this check may change it.
  if (std::filesystem::exists(file, ec)) g->discarded = false;
  return Err{"delete failed: " + errno_text(err)};
}

Result<Json> discussion_spawn(DiscussState& app, const std::string& anchor, const std::string& mode,
                              const std::optional<std::string>& selection) {
  if (!known_mode(mode)) return Err{"unknown discussion mode " + mode};
  Result<AnchorContext> at = doc_context(app.docs, anchor, mode, selection);
  if (!at) return Err{at.error()};
  DiscussionFile file = new_file(anchor, at->title, mode);
  const std::string id = file.id;
  // The shared copy must exist before the launch, which reads the id, the mode and the folder from
  // it. Nothing is on disk for this discussion until the persist below.
  const std::shared_ptr<DiscussionDoc> d = adopt_ddoc(at->doc_path, std::move(file));
  Result<int64_t> serial = launch(app, d, std::string(persona(mode)) + at->context, std::nullopt);
  if (!serial) return Err{serial.error()};
  // A discussion that cannot be saved is not kept running. The serial limits the undo to this
  // launch, so a later process under the same id would be left alone.
  if (Status err = persist(*d); !err) {
    unlaunch(app, id, *serial);
    return Err{err.error()};
  }
  journal(at->doc_path, "discuss-spawn", anchor, {{"discussion", id}, {"mode", mode}});
  return meta_now(*d, true);
}

Result<Json> discussion_send(DiscussState& app, const std::string& id, const std::string& text) {
  // Held to the end of the command, so that no other command can kill or erase the entry while its
  // pipe is being written.
  std::lock_guard reg(app.registry_mu);
  auto it = app.registry.find(id);
  if (it == app.registry.end()) return Err{"discussion is not live"};
  DiscussionDoc& d = *it->second.doc;
  // Filed before it is sent: a quick reply must never land ahead of its question.
  size_t at = 0;
  {
    std::lock_guard data(d.data_mu);
    at = d.file.turns.size();
    d.file.turns.push_back({"user", text, now_iso()});
  }
  if (Status sent = send_line(it->second, text); !sent) {
    std::lock_guard data(d.data_mu);
    auto& turns = d.file.turns;
    // data_mu was free during the send, so the turn is checked again before it is removed. With 4
    // turns stored the question goes to index 4; if a reply was added at 5 meanwhile, only the
    // question is erased and the reply moves down to 4.
    if (at < turns.size() && turns[at].role == "user" && turns[at].text == text)
      turns.erase(turns.begin() + static_cast<long>(at));
    return Err{sent.error()};
  }
  // The text has already reached the process here, so a failed save is not an Err, which would
  // mean it was not sent. The error text comes back as the value instead; null means sent and
  // saved.
  if (Status err = persist(d); !err) return Json(err.error());
  return Json(nullptr);
}

Result<Json> discussion_resume(DiscussState& app, const std::string& id) {
  {
    std::lock_guard reg(app.registry_mu);
    if (auto it = app.registry.find(id); it != app.registry.end()) return meta_now(*it->second.doc, true);
  }
  Result<std::string> path = open_doc_path(app.docs);
  if (!path) return Err{path.error()};
  Result<std::shared_ptr<DiscussionDoc>> opened = open_ddoc(*path, id);
  if (!opened) return Err{opened.error()};
  DiscussionDoc& d = **opened;
  std::string state;
  std::optional<std::string> closed_at, session;
  std::string mode, anchor;
  {
    std::lock_guard data(d.data_mu);
    state = d.file.state;
    closed_at = d.file.closed_at;
    // Only a discarded discussion is reopened here; another state keeps its value and its closing
    // stamp. Both old values were copied above for put_back.
    if (state == "discarded") {  // revived
      d.file.state = "open";
      d.file.closed_at.reset();
    }
    session = d.file.session_id;
    mode = d.file.mode;
    anchor = d.file.anchor;
  }
  // Restores the copy in memory only. After a failed first save that is enough, but once that save
  // has succeeded the file must be written again too.
  const auto put_back = [&] {
    std::lock_guard data(d.data_mu);
    d.file.state = state;
    d.file.closed_at = closed_at;
  };
  if (Status err = persist(d); !err) {
    put_back();
    return Err{err.error()};
  }
  Status resumed;
  // Without a session id there is nothing to continue, so a fresh process is told the transcript.
  // With one, the launch gets the persona alone and the id to resume.
  if (!session) {
    resumed = spawn_fallback(app, *opened);
  } else if (Result<int64_t> serial = launch(app, *opened, std::string(persona(mode)), session); !serial) {
    resumed = Err{serial.error()};
  }
  if (!resumed) {
    put_back();
    // A second failure is only logged, so that the caller gets the reason the resume failed.
    persist_logged(d);
    return Err{resumed.error()};
  }
  journal(*path, "discuss-resume", anchor, {{"discussion", id}});
  return meta_now(d, true);
}

Result<Json> discussion_close(DiscussState& app, const std::string& id) {
  {
    std::lock_guard reg(app.registry_mu);
    if (auto it = app.registry.find(id); it != app.registry.end()) {
      kill_live(it->second);
      app.registry.erase(it);
      return Json(nullptr);
    }
  }
  // A reader still finishing must not take this stop for a lost session.
  if (!checked_id(id)) return Json(nullptr);
  Result<std::string> path = open_doc_path(app.docs);
  if (!path) return Json(nullptr);
  Result<std::string> folder = discussions_dir(*path);
  if (!folder) return Json(nullptr);
  const std::string file = file_path(*folder, id);
  std::error_code ec;
  // Guards are never removed, so one is made only for a file that exists; otherwise each unknown
  // id would leave an entry in the table for good.
  if (std::filesystem::exists(file, ec)) guard_of(file)->stops.fetch_add(1);
  return Json(nullptr);
}

Result<Json> discussion_close_all(DiscussState& app) {
  kill_all(app);
  return Json(nullptr);
}

}  // namespace plumeo::discuss
