// The page's side of the window: the web view with the `plumeo` script
// message handler (commands in, envelopes out), events pushed by evaluating
// `window.__plumeoEvent(name, payload)`, and the `plumeo:` scheme that serves
// the built front end (plumeo://app/…) and the granted folders
// (plumeo://app/asset/<percent-encoded absolute path>). Navigation never
// leaves the front end; links with an allowed scheme open in the browser.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <string>

#include "app/core.h"
#include "util/event_sink.h"

namespace plumeo::gtk {

inline constexpr const char* kStartUri = "plumeo://app/index.html";

// Events for the one window; dropped until a page is attached.
class WindowEvents : public EventSink {
 public:
  void emit(const std::string& name, const nlohmann::ordered_json& payload) override;
  // Main thread only.
  void attach(WebKitWebView* view) { view_ = view; }

 private:
  std::atomic<WebKitWebView*> view_{nullptr};
};

// A web view wired to `core`; its data (local storage) lives in the
// application's data folder. `core` must outlive the view.
WebKitWebView* make_web_view(Core& core, const std::string& ui_root);

// Opens an http, https or mailto address with the desktop's default
// program; any other address is refused. Main thread.
Result<Json> launch_uri(const std::string& uri);

}  // namespace plumeo::gtk
