// Web pictures in a document's text: none is fetched until the writer allows
// them for that document. The choice lives in the configuration folder, not
// in the sidecar, because a document received from someone else arrives with
// its sidecar and must not arrive already allowed to call home. When allowed,
// the back end fetches the picture and hands the page a data: address, so the
// page itself never reaches outside its own origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core.h"
#include "util/result.h"

namespace plumeo {

// The documents (absolute paths) allowed to show web pictures, kept in
// `file`; every call reads the file afresh, so two windows agree.
class RemoteImageChoices {
 public:
  explicit RemoteImageChoices(std::string file) : file_(std::move(file)) {}
  // A missing or unreadable file allows nothing.
  bool allowed(const std::string& doc_path) const;
  // Adds or removes the document; the write's error.
  Result<bool> set(const std::string& doc_path, bool allow);

 private:
  std::string file_;
};

// The picture's type from its first bytes (PNG, JPEG, GIF, WebP, AVIF, BMP,
// ICO, SVG), or nothing when the bytes are not a picture we draw.
std::optional<std::string> sniff_image_type(std::string_view bytes);

// doc_remote_images → bool, doc_allow_remote_images {allow} → bool,
// doc_remote_image {url} → "data:…" (refused unless the open document allows).
void register_remote_image_commands(CommandTable& table, Services& services);

}  // namespace plumeo
