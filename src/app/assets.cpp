#include "app/assets.h"

#include <algorithm>
#include <filesystem>

namespace plumeo {
namespace {

namespace fs = std::filesystem;

// True when `path` is `folder` or lies below it; both already resolved.
bool inside(const fs::path& path, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<std::string> AssetScope::grant(const std::string& folder) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(folder, ec);
  if (ec) return Err{ec.message()};
  if (!fs::is_directory(resolved, ec)) return Err{"not a folder"};
  std::lock_guard lock(mu_);
  if (std::find(folders_.begin(), folders_.end(), resolved.string()) == folders_.end())
    folders_.push_back(resolved.string());
  return resolved.string();
}

std::optional<std::string> AssetScope::resolve(const std::string& path) const {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::error_code ec;
  const fs::path resolved = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(resolved, ec)) return std::nullopt;
  std::lock_guard lock(mu_);
  for (const std::string& folder : folders_)
    if (inside(resolved, fs::path(folder))) return resolved.string();
  return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace plumeo
