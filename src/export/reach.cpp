/*
 * Decides which files besides the text an export takes in. A picture address is unescaped,
 * resolved to a real path and accepted only as an ordinary file below one of the roots. A
 * diagram's drawing is looked up by a name computed from its syntax and code, so changing either
 * leads to another file.
 */
#include "export/reach.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "util/fsio.h"
#include "util/sha256.h"

namespace plumeo::exporter {
namespace {

// A drawing is a few hundred kilobytes at most; more is not ours.
constexpr uint64_t kMaxDrawing = 16u << 20;

std::string unescaped(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only % with two hex digits is decoded: "a%20b" becomes "a b", while "100%" stays.
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<std::string> real(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

}  // namespace

std::optional<std::string> picture_inside(const std::string& src, const std::string& folder,
                                          const std::vector<std::string>& roots) {
  const std::string path = unescaped(src);
  if (path.empty()) return std::nullopt;
  // Resolving first removes links and .. steps, so the comparison below sees the true location.
  const std::optional<std::string> target = real(path.front() == '/' ? path : folder + "/" + path);
  if (!target) return std::nullopt;
  struct stat st {};
  if (::stat(target->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  for (const std::string& root : roots) {
    const std::optional<std::string> r = real(root);
    // The added slash keeps root /a/doc from admitting /a/docs/x.png; the root / already ends in
    // one.
    if (r && target->starts_with(*r == "/" ? *r : *r + "/")) return target;
  }
  return std::nullopt;
}

std::string diagram_file_name(std::string_view syntax, std::string_view code) {
  while (code.ends_with('\n')) code.remove_suffix(1);
  std::string key(syntax);
  key += '\n';
  key += code;
  return to_hex(sha256(key)) + ".svg";
}

std::optional<std::string> kept_diagram(const std::string& sidecar, const std::string& syntax, const std::string& code) {
  std::string error;
  return read_file(sidecar + "/" + std::string(kDiagramFolder) + "/" + diagram_file_name(syntax, code), error,
                   kMaxDrawing);
}

}  // namespace plumeo::exporter
