// What the store knows of each document file on disk, and the atomic write
// that never replaces a version another program put there since we last
// read or wrote it. A fingerprint is the SHA-256 of the file's exact bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "util/result.h"
#include "util/sha256.h"

namespace plumeo::store {

// A state of the file as a check found it: present with a fingerprint, or missing.
struct DiskSeen {
  std::optional<Digest> present;  // nothing: the file was missing
  bool operator==(const DiskSeen&) const = default;
};

// A text the store wrote, kept as the sections it was written from, which
// share their bytes with the open document: a check compares a book's file
// with them instead of fingerprinting it.
struct WrittenText {
  Doc tree;                        // keeps the sections alive
  std::vector<const Node*> order;  // as serialize took them
  bool had_bom = false;
};

struct DiskState {
  std::optional<Digest> known;     // last read from or written to the file
  std::optional<Digest> expected;  // a write in progress, between staging and rename
  // The same two as the text itself, for a document written from its
  // sections: comparing a book's bytes costs a fraction of fingerprinting
  // them. Held weakly: the open document holds its text, which goes with it.
  std::weak_ptr<const WrittenText> known_text, expected_text;
  std::optional<DiskSeen> observed;      // the last state a check did not match
  std::optional<DiskSeen> acknowledged;  // the observed state when the writer held the conflict
};

// After every read of the document and every successful write.
void record_disk_state(const std::string& path, std::string_view bytes);
void record_disk_state(const std::string& path, const Digest& digest);
void forget_expected_disk_state(const std::string& path);
// Reads the file: true when it equals the known or expected content;
// otherwise records what was seen as `observed`.
bool matches_known_disk_state(const std::string& path);
DiskState disk_state(const std::string& path);
// Records a state of the file that was found not to match, as a check does.
void observe_disk_state(const std::string& path, const Digest& digest);
// Sets `acknowledged` to the current `observed` (the writer put the file on hold).
void acknowledge_observed(const std::string& path);

struct Staging {
  std::string path;
  int fd;
};
// A new staging file beside the target, created exclusively under an
// unpredictable name of fixed length that names this process, with the
// target's mode (and owner, where permitted) when it exists (util/fsio's
// create_temp_beside). Errors: "write target has no file name", "could not
// allocate a unique staging file", "not an ordinary file (…)", or the
// system's error.
std::optional<Staging> create_atomic_temp(const std::string& target, std::string& error);

// Replaces the file at `path` whole, in these steps: stage beside it (a
// symlink's target), write and flush, check that the file in place is still
// the one we know (when `check`; else "vx:external-change"), rename, flush
// the folder, record what was written. The check reads the file while the
// new version is written; just before the rename a look at the file's status
// confirms nothing wrote it since, else it is read again. The file checked
// stays open across the rename: when another program wrote into it meanwhile
// (its bytes are then gone from the path), a checked write hands them to
// `theirs`, once no one holds that file open for writing any more (a few
// milliseconds at most). Other failures read "vx:write-failed PATH: ERROR".
// Nothing but a whole version ever lands.
// A symlink is written through to its target and stays a link. A hard link
// is split: the path gets the new version, other names keep the old one,
// since writing in place would risk a torn file.
Status atomic_write(const std::string& path, std::string_view bytes, bool check, std::string* theirs = nullptr);
// The same for a document's text, written as `serialize` would join it
// (without joining it) and kept, not fingerprinted, as the file's known
// content for as long as the caller holds `text`.
Status atomic_write(const std::string& path, std::shared_ptr<const WrittenText> text, bool check,
                    std::string* theirs = nullptr);

// The path a document named `path` is opened, watched and saved under: the
// final target when `path` is a symlink, else `path`. Checked without
// opening it: what exists must be an ordinary file within the size limit,
// else nothing and the reason in `error` (a missing file is left to the
// reader). Takes no lock.
std::optional<std::string> document_path(const std::string& path, std::string& error);

// Removes staging files of ours, beside the document and in its sidecar
// folder, whose process is gone (a killed save leaves them behind).
void remove_stale_temps(const std::string& doc_path);

}  // namespace plumeo::store
