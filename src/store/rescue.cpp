/*
 * Keeps versions of a document that cannot go into its own file, as a Markdown file alone or as a
 * pair with a JSON file of material edits. Both commands end in install_rescue_checkpoint, which
 * serializes the document, tries the recovery folders in order, reuses or writes a pair, reads it
 * back and records paths and digests in the OpenDoc. keep_discarded walks the same folders for
 * text alone. New files are staged, flushed, renamed and followed by a folder sync, in that order,
 * so a final name does not appear before its contents are flushed. Names carry a per-document
 * prefix and a ULID, which is how the newest earlier copy is found again.
 */
#include "store/rescue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "journal.h"
#include "parse.h"
#include "store/disk.h"
#include "util/fsio.h"
#include "util/log.h"
#include "util/ulid.h"
#include "util/utf8.h"

namespace plumeo::store {
namespace {

namespace fs = std::filesystem;

// Bounds the search in free_base, so a folder where no name comes up free ends in an error instead
// of an endless loop.
constexpr int kNameAttempts = 128;

// The longest prefix of s made of whole UTF-8 characters within max bytes.
std::string_view cut_to_chars(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  // s[end] is the first byte left out, and it exists because s is longer than max. While it is a
  // continuation byte the cut would split a character, so the end moves back. With max 48, 47
  // ASCII letters and then "é" in bytes 47 and 48, s[48] is 0xA9, a continuation byte; s[47] is
  // 0xC3, which is not, so 47 bytes remain.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// JSON escaping keeps a path with quotes or line breaks readable within a one-line message. The
// bytes are made valid UTF-8 first, since dump() throws on invalid input by default.
std::string quoted(const std::string& s) { return nlohmann::json(lossy_utf8(s)).dump(); }

Json details_json(const std::string& doc_path, const std::vector<RescueMaterial>& materials) {
  Json list = Json::array();
  for (const RescueMaterial& m : materials) {
    // An absent field becomes null, which keeps it distinct from a field edited to an empty
    // string.
    auto field = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(); };
    list.push_back(Json{{"id", m.id},
                        {"fields", Json{{"note", field(m.fields.note)},
                                        {"title", field(m.fields.title)},
                                        {"cite", field(m.fields.cite)}}}});
  }
  return Json{{"sourcePath", lossy_utf8(doc_path)}, {"materials", std::move(list)}};
}

// Expects a path ending in ".md", whose three bytes are dropped: "d/x.md" gives
// "d/x.materials.json". This must agree with the names built in write_bundle.
std::string details_path_of(const std::string& md) { return md.substr(0, md.size() - 3) + ".materials.json"; }

// Writes bytes to a staging file and flushes them; the staging path, or an
// error. A failed write reads `write_failure` followed by the cause.
Result<std::string> stage(const std::string& target, std::string_view bytes, const std::string& write_failure) {
  std::string error;
  const std::optional<Staging> s = create_atomic_temp(target, error);
  if (!s) return Err{"cannot stage " + quoted(target) + ": " + error};
  int err = write_all(s->fd, bytes);
  // The flush comes before any rename; otherwise a crash could leave the final name on a file
  // whose contents never reached the disk.
  if (!err && ::fsync(s->fd) != 0) err = errno;
  // The descriptor is closed whatever happened before, and a close error is reported only when no
  // earlier error explains the failure.
  if (::close(s->fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(s->path.c_str());
    return Err{write_failure + errno_text(err)};
  }
  // From here the caller owns the staging file and must commit or unlink it.
  return s->path;
}

// Consumes the staging file either way: renamed on success, removed on failure, so callers have
// nothing of it left to clean up.
Status commit(const std::string& staging, const std::string& target) {
  if (::rename(staging.c_str(), target.c_str()) == 0) return {};
  // Saved at once, because the unlink may overwrite errno.
  const int err = errno;
  ::unlink(staging.c_str());
  return Err{"cannot commit " + quoted(target) + ": " + errno_text(err)};
}

// A rename is sure to survive a crash only once the folder holding the name has been flushed too.
Status sync_folder(const std::string& folder) {
  if (const int err = sync_dir(folder))
    return Err{"cannot sync recovery directory " + quoted(folder) + ": " + errno_text(err)};
  return {};
}

// A fresh base name (folder/prefix + ULID) whose .md and .materials.json are both free.
std::optional<std::string> free_base(const std::string& folder, const std::string& prefix, bool with_details) {
  for (int i = 0; i < kNameAttempts; ++i) {
    const std::string base = folder + "/" + prefix + new_ulid();
    // The details name counts only for bundles; a text kept alone needs just its .md free.
    if (!fs::exists(base + ".md") && !(with_details && fs::exists(base + ".materials.json"))) return base;
  }
  return std::nullopt;
}

// Writes the bundle into one folder: details first, so that a bundle whose
// .md exists always has its details beside it.
Result<std::string> write_bundle(const std::string& folder, const std::string& prefix, const std::string& text,
                                 const std::string& details) {
  const std::optional<std::string> base = free_base(folder, prefix, true);
  if (!base) return Err{"cannot allocate a unique recovery bundle"};
  const std::string md = *base + ".md", js = *base + ".materials.json";
  const std::string write_failure = "cannot prepare recovery bundle: ";
  // Both files are staged before either is renamed, so running out of space while writing leaves
  // nothing under a final name.
  Result<std::string> doc_stage = stage(md, text, write_failure);
  if (!doc_stage) return doc_stage;
  Result<std::string> det_stage = stage(js, details, write_failure);
  if (!det_stage) {
    ::unlink(doc_stage->c_str());
    return det_stage;
  }
  if (Status committed = commit(*det_stage, js); !committed) {
    ::unlink(doc_stage->c_str());
    return Err{committed.error()};
  }
  // This sync puts the details' name on disk before the .md gets its own. A crash in between
  // leaves at most a lone .materials.json, which newest_discarded passes over because its
  // extension is ".json".
  if (Status synced = sync_folder(folder); !synced) {
    ::unlink(doc_stage->c_str());
    return Err{synced.error()};
  }
  if (Status committed = commit(*doc_stage, md); !committed) return Err{committed.error()};
  if (Status synced = sync_folder(folder); !synced) return Err{synced.error()};
  logger("store")->info("kept the unresolved document and materials at {}", md);
  return md;
}

// A missing or unreadable file counts as different, so callers write a new copy rather than rely
// on it.
bool file_equals(const std::string& path, std::string_view bytes) {
  std::string error;
  const auto content = read_file(path, error);
  return content && *content == bytes;
}

// Creates a recovery folder. A private document's text goes only into a
// folder closed to others: the shared "rescued" folder is closed for it.
int make_recovery_folder(const std::string& doc_path, const std::string& folder) {
  if (const int err = make_sidecar_dirs(doc_path, folder)) return err;
  struct stat st {};
  // 077 selects the permission bits of group and others. Mode 0755 leaves 055, so the folder is
  // narrowed to 0755 & 0700 = 0700; mode 0700 leaves 0 and needs no change.
  if (!private_document(doc_path) || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      (st.st_mode & 077) == 0)
    return 0;
  // A folder of another user, or one that cannot be narrowed, is reported as an error so that the
  // caller moves on to the next folder instead of putting private text there.
  if (st.st_uid != ::geteuid() || ::chmod(folder.c_str(), st.st_mode & 0700) != 0) return EACCES;
  return 0;
}

}  // namespace

std::string rescue_prefix(const std::string& doc_path, const std::string& stem) {
  std::string name(cut_to_chars(stem, 48));
  if (name.empty()) name = "document";
  // The hash keeps documents with equal stems apart when they share the fallback folder. The
  // prefix is at most 48 + 1 + 16 + 1 = 66 bytes; with a 26-character ULID and ".materials.json" a
  // name reaches 107.
  const Digest d = sha256(lossy_utf8(doc_path));
  return name + "-" + to_hex(d).substr(0, 16) + "-";
}

std::optional<std::string> newest_discarded(const std::string& folder, const std::string& prefix) {
  std::error_code ec;
  std::optional<std::string> best_name;
  std::string best;
  // A folder that cannot be opened yields nothing, and an error during the walk ends it with the
  // best name found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".md") continue;
    const std::string name = lossy_utf8(p.filename().string());
    if (!name.starts_with(prefix)) continue;
    const std::string raw = p.filename().string();
    // Names with the same prefix differ first in the ULID, which begins with its creation time, so
    // the greater name is the later one. File times play no part.
    if (!best_name || raw > *best_name) {
      best_name = raw;
      best = p.string();
    }
  }
  if (!best_name) return std::nullopt;
  return best;
}

Result<std::string> write_unique_recovery(const std::string& folder, const std::string& prefix,
                                          std::string_view text) {
  const std::optional<std::string> base = free_base(folder, prefix, false);
  if (!base) return Err{"cannot allocate a unique recovery file"};
  const std::string md = *base + ".md";
  Result<std::string> staged = stage(md, text, "cannot write " + quoted(md) + ": ");
  if (!staged) return staged;
  if (Status committed = commit(*staged, md); !committed) return Err{committed.error()};
  if (Status synced = sync_folder(folder); !synced) return Err{synced.error()};
  return md;
}

Result<std::string> keep_discarded(const std::string& doc_path, const std::string& stem, std::string_view text,
                                   const std::optional<std::string>& fallback) {
  const std::vector<std::string> folders = recovery_folders(doc_path, fallback);
  if (folders.empty()) return Err{"document has no recovery directory"};
  const std::string prefix = rescue_prefix(doc_path, stem);
  std::string last_error;
  // A folder that fails is logged and passed over; if none takes the text, the caller gets the
  // last folder's error.
  for (const std::string& folder : folders) {
    if (const int err = make_recovery_folder(doc_path, folder)) {
      last_error = "cannot create " + quoted(folder) + ": " + errno_text(err);
      logger("store")->warn("could not keep a version in {}: {}", folder, last_error);
      continue;
    }
    // Only the newest copy is compared, so keeping A, then B, then A again makes three files,
    // while A twice in a row makes one.
    if (auto newest = newest_discarded(folder, prefix); newest && file_equals(*newest, text)) return *newest;
    Result<std::string> file = write_unique_recovery(folder, prefix, text);
    if (file) return file;
    last_error = file.error();
    logger("store")->warn("could not keep a version in {}: {}", folder, last_error);
  }
  return Err{last_error};
}

// The sidecar comes before the fallback. Either may be lacking, so the list can be empty, which
// callers turn into an error.
std::vector<std::string> recovery_folders(const std::string& doc_path, const std::optional<std::string>& fallback) {
  std::vector<std::string> folders;
  if (auto sidecar = sidecar_dir(doc_path)) folders.push_back(*sidecar + "/discarded");
  if (fallback) folders.push_back(*fallback);
  return folders;
}

// Reads and hashes both files anew, so a checkpoint whose files were removed or altered no longer
// counts and its callers write another bundle.
bool rescue_checkpoint_matches(const RescueCheckpoint& c) {
  std::string error;
  const auto doc = read_file(c.document, error);
  const auto det = read_file(c.details, error);
  return doc && det && sha256(*doc) == c.document_digest && sha256(*det) == c.details_digest;
}

Result<std::string> install_rescue_checkpoint(OpenDoc& open, std::vector<RescueMaterial> materials,
                                              const std::optional<std::string>& fallback) {
  const std::string text = serialize(open.doc);
  // Invalid UTF-8 in a material's field becomes a replacement character here; the default handler
  // would throw and lose the whole rescue.
  const std::string details = details_json(open.path, materials).dump(2, ' ', false, Json::error_handler_t::replace);
  const std::string prefix = rescue_prefix(open.path, open.stem);
  const std::vector<std::string> folders = recovery_folders(open.path, fallback);
  if (folders.empty()) return Err{"document has no recovery directory"};

  Result<std::string> bundle = Err{"document has no recovery directory"};
  for (const std::string& folder : folders) {
    if (const int err = make_recovery_folder(open.path, folder)) {
      bundle = Err{"cannot create " + quoted(folder) + ": " + errno_text(err)};
      logger("store")->warn("{}", bundle.error());
      continue;
    }
    const std::optional<std::string> newest = newest_discarded(folder, prefix);
    // Both halves must match. The newest .md may come from keep_discarded and have no details
    // beside it; then the second comparison fails and a full bundle is written.
    if (newest && file_equals(*newest, text) && file_equals(details_path_of(*newest), details)) {
      bundle = *newest;
      break;
    }
    bundle = write_bundle(folder, prefix, text, details);
    if (bundle) break;
    logger("store")->warn("could not keep the recovery bundle in {}: {}", folder, bundle.error());
  }
  if (!bundle) return bundle;

  std::string error;
  const std::string md = *bundle, js = details_path_of(md);
  // Both files must be readable before the document's state changes: an error here returns with
  // dirty and the earlier checkpoint untouched.
  const auto doc_back = read_file(md, error);
  if (!doc_back) return Err{"cannot verify recovery document " + quoted(md) + ": " + error};
  const auto det_back = read_file(js, error);
  if (!det_back) return Err{"cannot verify recovery details " + quoted(js) + ": " + error};
  // Not dirty now means that the text is held in the bundle, not that the document's own file has
  // it. save_if_dirty sets the flag again after a failed save for that reason.
  open.dirty = false;
  open.rescue = RescueCheckpoint{md, js, std::move(materials), sha256(*doc_back), sha256(*det_back)};
  return md;
}

Result<std::string> ensure_held_checkpoint(OpenDoc& open, const std::optional<std::string>& fallback) {
  if (!open.dirty && open.rescue && rescue_checkpoint_matches(*open.rescue)) return open.rescue->document;
  // The earlier checkpoint's materials are carried into the new bundle, since installing it
  // replaces open.rescue and they would otherwise drop out of the record.
  std::vector<RescueMaterial> materials = open.rescue ? open.rescue->materials : std::vector<RescueMaterial>{};
  return install_rescue_checkpoint(open, std::move(materials), fallback);
}

Result<Json> doc_rescue_held(DocState& state, const std::vector<RescueMaterial>& materials,
                             std::optional<uint64_t> epoch) {
  // Failing to get the fallback folder is not an error yet; the sidecar may still take the bundle.
  const Result<std::string> fb = rescue_fallback_dir();
  const std::optional<std::string> fallback = fb ? std::optional(*fb) : std::nullopt;
  return state.locked<Json>([&](std::optional<OpenDoc>& slot) -> Result<Json> {
    Result<OpenDoc*> open = require_open(slot);
    if (!open) return Err{open.error()};
    OpenDoc& o = **open;
    if (Status err = check_epoch(o, epoch, false); !err) return Err{err.error()};
    if (!o.conflict_held) return Err{"vx:conflict-not-held"};
    // With no newer text, no new materials and intact files, a repeated call answers the recorded
    // path and writes nothing.
    if (!o.dirty && materials.empty() && o.rescue && rescue_checkpoint_matches(*o.rescue))
      return Json(lossy_utf8(o.rescue->document));
    // New materials replace the recorded list as a whole; they are not merged with it. An empty
    // list means that the recorded ones are kept.
    std::vector<RescueMaterial> keep = !materials.empty() ? materials
                                       : o.rescue         ? o.rescue->materials
                                                          : std::vector<RescueMaterial>{};
    // The details are compared byte for byte when a bundle is looked for to reuse, so the same
    // edits arriving in another order must serialize alike.
    std::sort(keep.begin(), keep.end());
    Result<std::string> md = install_rescue_checkpoint(o, std::move(keep), fallback);
    if (!md) return Err{"vx:rescue-failed " + md.error()};
    return Json(lossy_utf8(*md));
  });
}

}  // namespace plumeo::store

namespace plumeo::store {

Result<Json> doc_rescue_stray(DocState& state, const std::string& path, const std::vector<StrayBody>& bodies) {
  if (bodies.empty()) return Err{"nothing to keep"};
  const Result<std::string> fb = rescue_fallback_dir();
  const std::optional<std::string> fallback = fb ? std::optional(*fb) : std::nullopt;
  // A local stand-alone document: installing the checkpoint sets dirty and rescue on this one,
  // leaving the store's document as it was.
  OpenDoc kept;
  kept.path = path;
  kept.stem = stem_of(path);
  // The store's copy is the newest when it holds the same document; the file
  // is read only outside the lock.
  Result<bool> from_store = state.locked<bool>([&](std::optional<OpenDoc>& slot) -> Result<bool> {
    // False only sends the caller to the file below; it is not a failure.
    if (!slot || !same_path(slot->path, path)) return false;
    kept.doc = slot->doc;
    return true;
  });
  if (!from_store) return Err{from_store.error()};
  if (!*from_store) {
    std::string error;
    // Only an ordinary file is read (never a FIFO or a device named as the document).
    const std::optional<std::string> real = document_path(path, error);
    std::optional<std::string> text = real ? read_file(*real, error) : std::nullopt;
    // A file gone or unreadable still leaves the writer's text to keep.
    kept.doc = parse_inner(text && is_valid_utf8(*text) ? *text : std::string(), kept.stem, true);
  }
  std::string tail;
  for (const StrayBody& b : bodies) {
    const Node* node = kept.doc.get(b.id);
    if (node) {
      // The node is copied, given the page's body and put back, so its other fields stay as they
      // were. The title sent with the body is not used here.
      Node changed = *node;
      changed.body = Text(b.body);
      kept.doc.put(std::move(changed));
    } else {
      // Title "Intro" with body "Hi" adds "\n# Intro\n\nHi\n". The closing newline leaves a blank
      // line before the next heading, which starts with a newline of its own.
      tail += "\n# " + (b.title.empty() ? std::string("…") : b.title) + "\n\n" + b.body;
      if (!b.body.ends_with('\n')) tail += '\n';
    }
  }
  // Runs after the loop, so the serialized text already has the replaced bodies, and the added
  // sections are parsed together with it into one tree.
  if (!tail.empty()) kept.doc = parse_inner(serialize(kept.doc) + tail, kept.stem, true);
  // No materials are passed, yet the details file is still written, with an empty list, so the
  // result is a full pair.
  Result<std::string> md = install_rescue_checkpoint(kept, {}, fallback);
  if (!md) return Err{"vx:rescue-failed " + md.error()};
  return Json(*md);
}

}  // namespace plumeo::store
