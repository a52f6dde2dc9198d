// The document's ignore list: the keys of flags the writer chose to ignore
// for good, in "proof-ignore.json" in the sidecar folder, a JSON array of
// strings sorted ascending without duplicates. Writes to one file are
// serialized by the journal module's per-path lock, so no key is lost.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace plumeo::proof {

// D/S.vx/proof-ignore.json for the document D/S.ext; nothing without a folder.
std::optional<std::string> ignore_path(const std::string& doc_path);

// The list, or an empty one when the file is missing, unreadable or not a
// list of strings.
std::vector<std::string> ignore_load(const std::string& doc_path);

// Adds the keys and answers the new list. Failures leave the old file:
// "document has no parent directory", "cannot create sidecar dir: …",
// "cannot write ignore list: …".
Result<std::vector<std::string>> ignore_add(const std::string& doc_path, const std::vector<std::string>& keys);

}  // namespace plumeo::proof
