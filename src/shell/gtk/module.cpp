// The window module's one entry point, looked up by name when a window opens
// (shell/gtk/loader.cpp). Everything else in the module stays private to it;
// the core it calls into is the executable's own, so there is one store, one
// log and one set of commands in the process.
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/loader.h"
#include "shell/gtk/window.h"

extern "C" __attribute__((visibility("default"))) int plumeo_window_run(const std::vector<std::string>* files) {
  const std::optional<int> code = plumeo::gtk::run_window(*files);
  return code ? *code : plumeo::gtk::kNoDisplay;
}
