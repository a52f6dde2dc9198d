// The shell facilities in the desktop window: GTK file choosers, the GTK
// clipboard, the window's title, full screen and zoom, and the desktop's
// opener and file manager. Called on workers; the GTK work runs on the main
// thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>

#include "app/shell_commands.h"

namespace plumeo::gtk {

class WindowFacilities : public ShellFacilities {
 public:
  WindowFacilities(GtkWindow* window, WebKitWebView* view, bool chinese)
      : window_(window), view_(view), chinese_(chinese) {}

  Result<Json> dialog_open(const std::vector<DialogFilter>& filters) override;
  Result<Json> dialog_save(const std::vector<DialogFilter>& filters, const std::string& default_path) override;
  Result<Json> open_url(const std::string& url) override;
  Result<Json> reveal_path(const std::string& path) override;
  Result<Json> window_title(const std::string& title) override;
  Result<Json> window_fullscreen(bool on) override;
  Result<Json> zoom(double level) override;
  Result<Json> clipboard_text() override;

  // The window is going away: waits for dialogs and the clipboard give up.
  void close() { closing_ = true; }

 private:
  Result<Json> choose(const std::vector<DialogFilter>& filters, const std::string* default_path);

  GtkWindow* window_;
  WebKitWebView* view_;
  bool chinese_;
  std::atomic<bool> closing_{false};
};

}  // namespace plumeo::gtk
