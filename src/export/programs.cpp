/*
 * Looks for an executable by trying each folder of a colon-separated list in order. find_program
 * takes that list from the environment and leaves the search to find_on_path.
 */
#include "export/programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace plumeo::exporter {

std::optional<std::string> find_on_path(std::string_view name, std::string_view search_path) {
  if (name.empty() || name.find('/') != std::string_view::npos || search_path.empty()) return std::nullopt;
  size_t from = 0;
  // The "<=" admits an empty last entry: after "/bin:" `from` is 5, the size, and the current
  // folder is tried.
  while (from <= search_path.size()) {
    size_t colon = search_path.find(':', from);
    if (colon == std::string_view::npos) colon = search_path.size();
    const std::string_view dir = search_path.substr(from, colon - from);
    const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + std::string(name);
    struct stat st {};
    // Folders can carry the execute bit too, hence the S_ISREG test.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    from = colon + 1;
  }
  return std::nullopt;
}

std::optional<std::string> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  // Without PATH, the folders execvp would search.
  return find_on_path(name, path ? path : "/bin:/usr/bin");
}

}  // namespace plumeo::exporter
