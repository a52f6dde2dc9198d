// Materials: research kept beside a section (a link, a quote or an imported
// file), one JSON file per material in the sidecar's "materials" folder, with
// imported files under its "blobs". This header is the record, its file
// format, the id rule, the per-file lock and the folder's reads and writes;
// the commands are in materials/commands.h. Nothing here takes the store's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace plumeo::materials {

using Json = nlohmann::ordered_json;

// One material as stored. Optional fields are left out of the file when absent.
struct MaterialFile {
  std::string id;
  std::string anchor;
  std::string anchor_title;
  std::string kind;  // "link", "quote" or "file"; others are read and listed, never made
  std::optional<std::string> note;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> url, title, excerpt;  // link
  std::optional<std::string> text, cite;           // quote
  std::optional<std::string> blob;                 // file: relative to the materials folder, "/"-separated
  std::optional<std::string> filename, mime;
  std::optional<uint64_t> bytes;

  bool operator==(const MaterialFile&) const = default;
};

// ---- The record and its summary (no I/O) ----

// Ids from outside: 1 to 64 ASCII letters, digits, "-" or "_", so that every
// id is a plain file name inside the materials folder.
Status checked_id(std::string_view id);

// The stored form: keys in declared order, absent optional keys left out.
Json to_json(const MaterialFile& m);
// The file's text: to_json with a two-space indent and no trailing newline.
std::string serialize(const MaterialFile& m);
// Keys in any order, unknown keys ignored; "bad material file: " + the reason.
Result<MaterialFile> parse(std::string_view text);

// Trimmed of white space; nothing when absent or empty after trimming.
std::optional<std::string> clean(const std::optional<std::string>& value);
// The first non-blank line, trimmed; cut to n characters plus "…" when longer.
std::string first_line(std::string_view text, size_t n);
// By extension, any case; "application/octet-stream" for anything unknown.
std::string mime_for(std::string_view extension);

// The list entry (MaterialMeta) of a material; `blobPath` is the folder joined
// with `blob`, or null when `blob` would lead out of the folder.
Json meta_of(const MaterialFile& m, const std::string& folder);

// ---- The folder ----

// The sidecar's "materials" folder (nothing is created).
Result<std::string> materials_dir(const std::string& doc_path);
// The process-wide lock of folder/id.json: held from a read to the end of its write-back.
std::shared_ptr<std::mutex> hold_material(const std::string& folder, const std::string& id);
Result<MaterialFile> read_material(const std::string& folder, const std::string& id);
// Creates the folder if needed; writes id.json through "id.json.tmp~" and a rename.
Status write_material(const std::string& folder, const MaterialFile& m);
// Every valid material in the folder, in listing order; never fails.
std::vector<MaterialFile> scan(const std::string& folder);

}  // namespace plumeo::materials
