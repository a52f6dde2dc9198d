// The asset scope: the folders whose files the page may load (images beside
// the open document). The store grants a document's folder when it opens one
// (`grant_asset_scope`); both shells check every asset request against it.
// Folders are resolved with symbolic links followed, when granted and when a
// file is asked for, so a link inside a granted folder cannot reach outside.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace plumeo {

class AssetScope {
 public:
  // Allows `folder` and everything below it; answers the resolved folder.
  // Errors: the folder does not exist or is not a folder.
  Result<std::string> grant(const std::string& folder);

  // The resolved path of a regular file inside a granted folder, or nothing.
  std::optional<std::string> resolve(const std::string& path) const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> folders_;
};

// What a "Range" header asks of a file of `size` bytes. One range
// ("bytes=A-B", "bytes=A-", "bytes=-N") is served in part, its end clamped
// to the file; one that starts past the end, or is empty, cannot be served.
// A missing, malformed or multiple-range header gets the whole file, as the
// HTTP rules allow.
struct ByteRange {
  enum Kind { kWhole, kPart, kUnsatisfiable } kind = kWhole;
  uint64_t offset = 0;
  uint64_t length = 0;  // the whole size for kWhole
};
ByteRange byte_range(std::string_view header, uint64_t size);

// Decodes %XX escapes; nothing when an escape is malformed or decodes to NUL.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace plumeo
