// The executable: a subcommand runs and ends; anything else starts one of
// the two shells. The window is the default when a display is set and the
// window module opens on it; otherwise, and for `plumeo serve`, browser mode.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"
#include "app/open_request.h"
#include "shell/gtk/loader.h"
#include "shell/serve/options.h"

namespace {

// The display a window would open on, or nothing when none is set.
std::optional<std::string> display_name() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(name) + "=" + value;
  }
  return std::nullopt;
}

// The window on the display, or browser mode when there is none or the
// window cannot open on it. Browser mode opens the first file and names
// the others to the page.
int open_a_shell(int argc, char** argv, const std::vector<std::string>& files) {
  std::cerr << plumeo::not_opened_message(files);
  if (const std::optional<std::string> display = display_name()) {
    if (const std::optional<int> code = plumeo::gtk::load_and_run_window(files)) return *code;
    std::cerr << "plumeo: cannot open a window on " << *display << ": starting browser mode instead\n";
  } else {
    std::cerr << "plumeo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): starting browser mode "
                 "instead; open the address below in a browser\n";
  }
  std::optional<plumeo::serve::ServeOptions> o = plumeo::serve::serve_options(std::min(argc, 2), argv, 1);
  if (o && !files.empty()) o->not_opened.assign(files.begin() + 1, files.end());
  return o ? plumeo::serve::run_serve(*o) : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> code = plumeo::run_subcommand(argc, argv)) return *code;
  if (argc > 1 && std::string_view(argv[1]) == "serve") {
    const std::optional<plumeo::serve::ServeOptions> o = plumeo::serve::serve_options(argc, argv, 2);
    return o ? plumeo::serve::run_serve(*o) : 2;
  }
  return open_a_shell(argc, argv, *plumeo::launch_files(argc, argv));
}
