/*
 * Builds folder paths as strings from the environment, without checking or creating anything on
 * disk; three lookups share one helper and differ in the variable and the fallback.
 */
#include "util/folders.h"

#include <cstdlib>

namespace plumeo {
namespace {

// $VARIABLE/plumeo when it is absolute, else $HOME/BELOW_HOME/plumeo.
std::optional<std::string> app_folder(const char* variable, const char* below_home) {
  const char* base = std::getenv(variable);
  if (base && base[0] == '/') return std::string(base) + "/plumeo";
  // Null means no fallback under HOME: runtime_folder then moves on to config_folder.
  if (!below_home) return std::nullopt;
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return std::nullopt;
  return std::string(home) + "/" + below_home + "/plumeo";
}

}  // namespace

std::optional<std::string> config_folder() { return app_folder("XDG_CONFIG_HOME", ".config"); }

std::optional<std::string> data_folder() { return app_folder("XDG_DATA_HOME", ".local/share"); }

std::optional<std::string> runtime_folder() {
  if (std::optional<std::string> run = app_folder("XDG_RUNTIME_DIR", nullptr)) return run;
  return config_folder();
}

}  // namespace plumeo
