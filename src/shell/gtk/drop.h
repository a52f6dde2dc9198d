// Files dragged onto the window. WebKit shows a page only the http(s)
// addresses of a file drag, never the files' paths, so the window keeps the
// paths GTK hands over while files are dragged in, and the page takes them
// with `shell_dropped_paths` when the drop lands (then imports each one).
#pragma once

#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/commands.h"

namespace plumeo::gtk {

class DroppedFiles {
 public:
  // Follows the view's drags; on the main thread.
  void watch(WebKitWebView* view);
  // The paths of the files dragged in last, once; empty when none.
  std::vector<std::string> take();

 private:
  void received(GtkSelectionData* data);

  std::mutex mu_;
  std::vector<std::string> paths_;
};

// `shell_dropped_paths`: the paths of the files just dropped on the page.
void register_drop_command(CommandTable& table, DroppedFiles& files);

}  // namespace plumeo::gtk
