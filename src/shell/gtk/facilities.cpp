/*
 * Carries out desktop requests made by commands on worker threads. Dialogs, links and the
 * clipboard go through wait_on_main, which blocks the worker until the main thread hands over a
 * value or closing_ is set. Title, full screen and zoom go through act, which posts the work and
 * reports success without waiting. Revealing a file runs on the calling thread, first over D-Bus
 * and then by opening the folder.
 */
#include "shell/gtk/facilities.h"

#include <gio/gio.h>

#include <filesystem>

#include "shell/gtk/bridge.h"
#include "shell/gtk/main_thread.h"

namespace plumeo::gtk {
namespace {

// The error for a wait given up because closing_ was set; a cancelled dialog is a success with
// null instead.
constexpr const char* kClosing = "the window is closing";

// Extensions come without a dot: "md" becomes the pattern "*.md".
void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const DialogFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Runs an action on the main thread and answers nothing.
Result<Json> act(std::function<void()> job) {
  // The job may run after the caller has returned, so it must own what it uses; the null answer
  // means posted, not done.
  on_main(std::move(job));
  return Json(nullptr);
}

// The desktop's file manager shows the file selected, through the
// FileManager1 service when one exists.
bool show_items(const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  const gchar* uris[] = {uri.c_str(), nullptr};
  // This blocks the calling thread for up to 2000 ms, so it belongs on a worker. With
  // NO_AUTO_START the bus does not launch a service that is not running; the call fails and
  // reveal_path falls back to the folder. "^as" reads the null-terminated array above.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

// A null default_path selects the open dialog, any other the save dialog. The answer is the chosen
// path, or null when the user cancels.
Result<Json> WindowFacilities::choose(const std::vector<DialogFilter>& filters, const std::string* default_path) {
  const bool save = default_path != nullptr;
  // Copied because the main thread may use it after the caller has stopped waiting and its string
  // is gone.
  std::string initial = save ? *default_path : "";
  auto start = [this, filters, save, initial](std::function<void(Json)> done) {
    const char* title = save ? (chinese_ ? "新建文档" : "New Document") : (chinese_ ? "打开文档" : "Open Document");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title, window_, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        save ? (chinese_ ? "保存" : "_Save") : (chinese_ ? "打开" : "_Open"), chinese_ ? "取消" : "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    add_filters(chooser, filters);
    if (save) {
      // The page asks about the final name (".md" added) before anything is
      // written; GTK would ask about the typed one, and ask twice.
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
      const std::filesystem::path p(initial);
      // "/docs/a.md" opens in /docs with "a.md" filled in; a bare "a.md" fills in only the name
      // and leaves the folder to GTK.
      if (p.is_absolute()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
    // Showing the dialog returns at once, so the callback has to live on the heap until the
    // response. The handler calls it, then frees it and drops the only reference to the dialog
    // made here, so it must run just once.
    auto* callback = new std::function<void(Json)>(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                       auto* cb = static_cast<std::function<void(Json)>*>(data);
                       Json answer = nullptr;
                       // Cancel and closing the dialog both leave the answer null.
                       if (response == GTK_RESPONSE_ACCEPT) {
                         gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                         if (name) answer = name;
                         g_free(name);
                       }
                       (*cb)(std::move(answer));
                       delete cb;
                       g_object_unref(d);
                     }),
                     callback);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  };
  std::optional<Json> chosen = wait_on_main<Json>(start, closing_);
  if (!chosen) return Err{kClosing};
  return *chosen;
}

Result<Json> WindowFacilities::dialog_open(const std::vector<DialogFilter>& filters) {
  return choose(filters, nullptr);
}

Result<Json> WindowFacilities::dialog_save(const std::vector<DialogFilter>& filters, const std::string& default_path) {
  return choose(filters, &default_path);
}

Result<Json> WindowFacilities::open_url(const std::string& url) {
  // Two layers of result: the outer optional is empty when the window closed first, the inner
  // Result carries launch_uri's own refusal or failure. `done` is called before the job returns.
  std::optional<Result<Json>> r = wait_on_main<Result<Json>>(
      [url](std::function<void(Result<Json>)> done) { done(launch_uri(url)); }, closing_);
  return r ? *r : Result<Json>(Err{kClosing});
}

Result<Json> WindowFacilities::reveal_path(const std::string& path) {
  // Conversion fails for a path that is not absolute, so a relative one is refused here.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return Err{"cannot show " + path + " in its folder: not a valid path"};
  const std::string file_uri = uri;
  g_free(uri);
  if (show_items(file_uri)) return Json(nullptr);
  // No FileManager1 service: open the folder with its default program.
  gchar* folder = g_path_get_dirname(path.c_str());
  gchar* folder_uri = g_filename_to_uri(folder, nullptr, nullptr);
  g_free(folder);
  GError* error = nullptr;
  // When folder_uri is null nothing is launched and `error` stays null, which is why the message
  // below tests it before adding the detail.
  const bool opened = folder_uri && g_app_info_launch_default_for_uri(folder_uri, nullptr, &error);
  g_free(folder_uri);
  if (opened) return Json(nullptr);
  std::string message = "cannot show " + path + " in its folder: no file manager is installed";
  if (error) message += " (" + std::string(error->message) + ")";
  g_clear_error(&error);
  return Err{message};
}

Result<Json> WindowFacilities::window_title(const std::string& title) {
  // Captures the window pointer and a copy of the title, so the job does not depend on the
  // caller's string.
  return act([w = window_, title] { gtk_window_set_title(w, title.c_str()); });
}

Result<Json> WindowFacilities::window_fullscreen(bool on) {
  return act([w = window_, on] { on ? gtk_window_fullscreen(w) : gtk_window_unfullscreen(w); });
}

Result<Json> WindowFacilities::zoom(double level) {
  return act([v = view_, level] { webkit_web_view_set_zoom_level(v, level); });
}

Result<Json> WindowFacilities::clipboard_text() {
  std::optional<Json> text = wait_on_main<Json>(
      [](std::function<void(Json)> done) {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        // The text may have to come from another program, so GTK delivers it later through the
        // callback. No text on the clipboard gives an empty string, not an error. The heap
        // callback is freed after its single call.
        gtk_clipboard_request_text(
            clipboard,
            +[](GtkClipboard*, const gchar* text, gpointer data) {
              auto* cb = static_cast<std::function<void(Json)>*>(data);
              (*cb)(Json(text ? text : ""));
              delete cb;
            },
            new std::function<void(Json)>(std::move(done)));
      },
      closing_);
  if (!text) return Err{kClosing};
  return *text;
}

}  // namespace plumeo::gtk
