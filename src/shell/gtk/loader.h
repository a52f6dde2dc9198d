// Opening the window without linking it: the GTK + WebKit shell is a module
// beside the executable ("plumeo-window.so"), loaded only when a window
// opens, so `compile`, `proof`, `stats`, `serve` and `--version` never pay
// for resolving the GTK/WebKit stack at start-up.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plumeo::gtk {

inline constexpr const char* kModuleName = "plumeo-window.so";
inline constexpr const char* kModuleEntry = "plumeo_window_run";
// What the entry answers when GTK cannot open the display (exit codes are 0–255).
inline constexpr int kNoDisplay = -1;

// Loads the module beside the running executable and runs the window (see
// run_window in window.h). Answers nothing when no display can be opened or
// the module cannot be loaded (logged), so the caller falls back to the browser.
std::optional<int> load_and_run_window(const std::vector<std::string>& files);

}  // namespace plumeo::gtk
