// Every saved version of every section, kept in the sidecar's "history"
// folder. Two append-only files: "texts" holds each section text (heading
// line and body) once, addressed by its SHA-256, and "versions.jsonl" one
// line per save naming the sections that changed, the tree's order when the
// structure changed, and the time. A record is written only after the texts
// it names are on disk, so a kill mid-save leaves at most a torn last record,
// which is ignored. "names.jsonl" keeps the writer's labels for versions,
// which thinning never drops.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "util/result.h"
#include "util/sha256.h"

namespace plumeo::history {

struct Version {
  int64_t at = 0;  // ms since 1970
  std::string digest;
  uint64_t chars = 0;  // code points of the body
  std::string title;
  std::optional<std::string> name;
};

struct SectionText {
  std::string title, body;
};

// A version's sections hashed and the texts the history lacks written and
// flushed ahead of its record, off the store's lock: recording that version
// then costs little more than its line. A write that failed leaves the
// texts to the record, which writes whatever the history still lacks.
// The version is staged as the one opened: its record ("open") is made
// ready too, and is what record() appends while nothing else was recorded.
struct Staged {
  Doc doc;                         // the version staged; keeps `order`'s nodes alive
  std::vector<const Node*> order;  // its walk order
  std::vector<Digest> digests;     // of each section's text, in `order`
  std::vector<uint64_t> chars;     // code points of each body, in `order`
  std::shared_ptr<void> ready;     // the record made ready, while it stands
};
std::shared_ptr<Staged> stage(const std::string& doc_path, Doc doc, std::vector<const Node*> order);

// Records the sections of `doc` (walk order `order`) that differ from the
// last recorded version; nothing is written when none does. `why` is "save"
// or "reload". Texts go to disk and are flushed before the record naming them.
// `staged`, when it staged this very version and order, stands in for
// hashing the sections again.
Status record(const std::string& doc_path, const Doc& doc, const std::vector<const Node*>& order,
              std::string_view why, int64_t at_ms, Staged* staged = nullptr);

// The section's versions, newest first; also those of a section that no
// longer exists.
Result<std::vector<Version>> versions(const std::string& doc_path, std::string_view id);
Result<SectionText> get(const std::string& doc_path, std::string_view id, std::string_view digest);
// The whole document as the last record at or before `at_ms` left it.
Result<std::string> document_at(const std::string& doc_path, int64_t at_ms);
// One save of the whole document, for picking a time to look back at.
struct Save {
  int64_t at = 0;
  size_t sections = 0;  // headed sections this save recorded as changed
  std::optional<std::string> name;  // a name the writer gave one of them
};
// The saves `document_at` can rebuild, newest first.
Result<std::vector<Save>> saves(const std::string& doc_path);
// Labels a version; a named version outlives thinning. An empty name unlabels.
Status name(const std::string& doc_path, std::string_view id, std::string_view digest, std::string_view label);

// Which of the records at `times` (oldest first) thinning keeps at `now`:
// all of the last hour, then the newest per 10 minutes for a day, per hour
// for 30 days, per day beyond. The newest record is always kept.
std::vector<bool> thinning_keeps(const std::vector<int64_t>& times, int64_t now);
// Folds the records thinning drops into their successors (versions that
// carry a name stay) and rewrites the record file whole. Texts stay.
Status thin(const std::string& doc_path, int64_t now_ms);

int64_t now_ms();

}  // namespace plumeo::history
