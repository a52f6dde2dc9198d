// The shell facilities as a browser tab has them: the page keeps its own
// title, the browser its zoom, full screen and clipboard; the file dialogs
// are the page's own chooser (over `shell_list_dir`). What only a desktop
// window can do answers a clear error.
#pragma once

#include "app/shell_commands.h"

namespace plumeo::serve {

class BrowserFacilities : public ShellFacilities {
 public:
  Result<Json> dialog_open(const std::vector<DialogFilter>& filters) override;
  Result<Json> dialog_save(const std::vector<DialogFilter>& filters, const std::string& default_path) override;
  Result<Json> open_url(const std::string& url) override;
  Result<Json> reveal_path(const std::string& path) override;
  Result<Json> window_title(const std::string& title) override;
  Result<Json> window_fullscreen(bool on) override;
  Result<Json> zoom(double level) override;
  Result<Json> clipboard_text() override;
};

}  // namespace plumeo::serve
