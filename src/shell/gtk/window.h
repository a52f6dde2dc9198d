// The desktop window: one GtkApplication (single instance: a second launch
// brings the window forward) with one window "main" of 1280 × 860 hosting
// the front end in WebKitGTK, the native menu, the command bridge and the
// asset scheme. Closing the window is an exit request through the handshake.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plumeo::gtk {

// Runs the window until the process should end and answers the exit code,
// or answers nothing when GTK cannot open the display. The first of `files`
// (absolute paths) opens in the window; when a window already runs, the files
// go to it through the application's open signal and this launch ends.
std::optional<int> run_window(const std::vector<std::string>& files);

}  // namespace plumeo::gtk
