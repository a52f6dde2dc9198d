/*
 * Answers the desktop-only commands of a browser tab with a fixed error that, where it can, names
 * what the user may do instead; the one success is the window title, which is accepted and
 * answered with JSON null.
 */
#include "shell/serve/facilities.h"

namespace plumeo::serve {

Result<Json> BrowserFacilities::dialog_open(const std::vector<DialogFilter>&) {
  return Err{"browser mode has no file dialog: choose the file in the page"};
}

// The filters and the proposed path are ignored, since the refusal does not depend on them.
Result<Json> BrowserFacilities::dialog_save(const std::vector<DialogFilter>&, const std::string&) {
  return Err{"browser mode has no file dialog: choose the file in the page"};
}

Result<Json> BrowserFacilities::open_url(const std::string&) {
  return Err{"browser mode opens no other window: open the link from the page"};
}

Result<Json> BrowserFacilities::reveal_path(const std::string&) {
  return Err{"browser mode cannot show a file in the file manager"};
}

// The page sets its own document title; nothing else carries one.
Result<Json> BrowserFacilities::window_title(const std::string&) { return Json(nullptr); }

// Leaving full screen is refused just like entering it.
Result<Json> BrowserFacilities::window_fullscreen(bool) {
  return Err{"in browser mode full screen is the browser's (F11)"};
}

Result<Json> BrowserFacilities::zoom(double) {
  return Err{"in browser mode zoom is the browser's (Ctrl+plus, Ctrl+minus)"};
}

Result<Json> BrowserFacilities::clipboard_text() {
  return Err{"in browser mode the clipboard is the browser's: paste with Ctrl+V"};
}

}  // namespace plumeo::serve
