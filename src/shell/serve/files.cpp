#include "shell/serve/files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace plumeo::serve {
namespace {

namespace fs = std::filesystem;

bool bad_segment(std::string_view seg) { return seg.empty() || seg == "." || seg == ".."; }

}  // namespace

std::string content_type(std::string_view path) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".map", "application/json"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".gif", "image/gif"}, {".webp", "image/webp"}, {".avif", "image/avif"}, {".ico", "image/x-icon"},
      {".woff", "font/woff"}, {".woff2", "font/woff2"}, {".ttf", "font/ttf"}, {".otf", "font/otf"},
      {".wasm", "application/wasm"}, {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"}, {".pdf", "application/pdf"},
  };
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

std::optional<std::string> ui_file(const std::string& root, std::string_view request_path) {
  if (request_path.empty() || request_path.front() != '/') return std::nullopt;
  std::string_view rel = request_path.substr(1);
  if (rel.empty()) rel = "index.html";
  if (rel.find('\0') != std::string_view::npos || rel.find('\\') != std::string_view::npos) return std::nullopt;
  for (size_t start = 0;;) {
    const size_t slash = rel.find('/', start);
    if (bad_segment(rel.substr(start, slash - start))) return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  const fs::path file = fs::canonical(fs::path(root) / rel, ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  const fs::path base(root);
  if (std::mismatch(base.begin(), base.end(), file.begin(), file.end()).first != base.end()) return std::nullopt;
  return file.string();
}

std::string ui_dir() {
  if (const char* dir = std::getenv("PLUMEO_UI_DIR"); dir && *dir) return dir;
  return PLUMEO_UI_DIST;
}

}  // namespace plumeo::serve
