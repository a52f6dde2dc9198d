/*
 * Decides which local files may be loaded and which bytes of them are sent. `grant` stores
 * resolved folders and `resolve` tests a resolved path against them, sharing the list under a
 * mutex. `byte_range` and `percent_decode` are independent helpers that work on their arguments
 * alone.
 */
#include "app/assets.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace plumeo {
namespace {

namespace fs = std::filesystem;

// True when `path` is `folder` or lies below it; both already resolved.
bool inside(const fs::path& path, const fs::path& folder) {
  // Compares whole path components: /a/bc is not inside /a/b, though the string is a prefix. A
  // path shorter than the folder leaves `f` before the end and fails.
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint64_t> number(std::string_view text) {
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be digits: empty text, a sign, trailing characters or a value beyond 64
  // bits gives nothing.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace

ByteRange byte_range(std::string_view header, uint64_t size) {
  const ByteRange whole{ByteRange::kWhole, 0, size};
  if (!header.starts_with("bytes=")) return whole;
  const std::string_view wanted = header.substr(6);
  const size_t dash = wanted.find('-');
  if (dash == std::string_view::npos || wanted.find(',') != std::string_view::npos) return whole;
  const std::string_view first = wanted.substr(0, dash), last = wanted.substr(dash + 1);
  const std::optional<uint64_t> a = number(first), b = number(last);
  if (first.empty()) {  // the final N bytes
    if (!b) return whole;
    if (*b == 0 || size == 0) return {ByteRange::kUnsatisfiable};
    // With size 1000, "bytes=-200" gives offset 800 and length 200; an N above the size gives the
    // whole file as a part.
    const uint64_t n = std::min(*b, size);
    return {ByteRange::kPart, size - n, n};
  }
  if (!a || (!last.empty() && !b)) return whole;
  if (b && *b < *a) return whole;  // not a valid range: ignored
  // Also catches an empty file, so `size - 1` below cannot wrap around.
  if (*a >= size) return {ByteRange::kUnsatisfiable};
  // The end is inclusive, hence the + 1 in the length: "bytes=990-2000" of 1000 bytes ends at 999
  // and has length 10.
  const uint64_t end = b ? std::min(*b, size - 1) : size - 1;
  return {ByteRange::kPart, *a, end - *a + 1};
}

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
  // Resolving removes ".." and symbolic links before the comparison, which would otherwise judge a
  // path that is not the file's real place.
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
    // Both digits must be there: "%41" gives 'A', "%4" gives nothing. A '+' stays a '+'.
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
