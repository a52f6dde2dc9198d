#include "shell/gtk/window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core.h"
#include "app/menu.h"
#include "app/open_request.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/drop.h"
#include "shell/gtk/facilities.h"
#include "shell/gtk/main_thread.h"
#include "shell/serve/files.h"
#include "util/log.h"

namespace plumeo::gtk {
namespace {

constexpr const char* kAppId = "dev.plumeo.Plumeo";
constexpr int kWidth = 1280, kHeight = 860;

// The page picks its first language from navigator.language, which WebKit
// does not take from the locale: it gets the one the menu reads, as a tag
// ("zh_CN.UTF-8" → "zh-CN"). The C locale names no language.
std::string web_language(const std::string& locale) {
  std::string tag = locale.substr(0, locale.find_first_of(".@"));
  if (tag.empty() || tag == "C" || tag == "POSIX") return "";
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

void prefer_locale_language(WebKitWebView* view) {
  const std::string tag = web_language(menu_locale());
  if (tag.empty()) return;
  const gchar* languages[] = {tag.c_str(), nullptr};
  webkit_web_context_set_preferred_languages(webkit_web_view_get_context(view), languages);
}

class WindowShell {
 public:
  explicit WindowShell(GtkApplication* app)
      : app_(app), core_(events_, [this] { end(); }), menu_(build_menu(is_chinese(menu_locale()))) {
    install_menu();
    build_window();
    facilities_ = std::make_unique<WindowFacilities>(window_, view_, is_chinese(menu_locale()));
    register_shell_commands(core_.commands(), *facilities_);
    dropped_.watch(view_);
    register_drop_command(core_.commands(), dropped_);
    register_open_request_command(core_.commands(), open_request_);
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                       static_cast<WindowShell*>(self)->ensure_window_visible();
                     }),
                     this);
    g_signal_connect(app_, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint n, gchar*, gpointer self) {
                       if (n > 0) static_cast<WindowShell*>(self)->open_files(files, n);
                     }),
                     this);
    // A session that ends the process politely gets the same handshake.
    for (int signal : {SIGTERM, SIGINT})
      g_unix_signal_add(signal, +[](gpointer self) -> gboolean {
        static_cast<WindowShell*>(self)->core_.request_exit();
        return G_SOURCE_CONTINUE;
      }, this);
  }

  void final_exit() { core_.final_exit(); }

 private:
  struct Action {
    WindowShell* shell;
    MenuItem item;
  };

  void install_menu() {
    GMenu* bar = g_menu_new();
    for (const Submenu& sub : menu_.submenus) {
      GMenu* submenu = g_menu_new();
      GMenu* section = g_menu_new();
      for (const MenuItem& item : sub.items) {
        if (item.id.empty()) {  // a separator closes the section
          g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
          g_object_unref(section);
          section = g_menu_new();
          continue;
        }
        add_action(item);
        g_menu_append(section, item.label.c_str(), ("app." + item.id).c_str());
      }
      g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      g_menu_append_submenu(bar, sub.title.c_str(), G_MENU_MODEL(submenu));
      g_object_unref(submenu);
    }
    gtk_application_set_menubar(app_, G_MENU_MODEL(bar));
    g_object_unref(bar);
  }

  void add_action(const MenuItem& item) {
    GSimpleAction* action = g_simple_action_new(item.id.c_str(), nullptr);
    g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                            const Action& a = *static_cast<Action*>(data);
                            a.shell->on_menu(a.item);
                          }),
                          new Action{this, item},
                          [](gpointer data, GClosure*) { delete static_cast<Action*>(data); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action));
    g_object_unref(action);
    if (!item.accel.empty()) {
      const gchar* accels[] = {item.accel.c_str(), nullptr};
      gtk_application_set_accels_for_action(app_, ("app." + item.id).c_str(), accels);
    }
  }

  void on_menu(const MenuItem& item) {
    if (item.id == kQuitItem) return core_.request_exit();
    ensure_window_visible();
    if (!item.payload.empty()) events_.emit("menu-cmd", item.payload);
  }

  void build_window() {
    window_ = GTK_WINDOW(gtk_application_window_new(app_));
    gtk_window_set_title(window_, menu_.product.c_str());
    gtk_window_set_default_size(window_, kWidth, kHeight);
    gtk_widget_set_name(GTK_WIDGET(window_), "main");
    // Closing the window asks to quit through the exit handshake; the window
    // itself is never destroyed while the process runs.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<WindowShell*>(self)->core_.request_exit();
                       return TRUE;
                     }),
                     this);
    std::error_code ec;
    const std::string ui_root = std::filesystem::weakly_canonical(serve::ui_dir(), ec).string();
    view_ = make_web_view(core_, ui_root);
    prefer_locale_language(view_);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    events_.attach(view_);
    webkit_web_view_load_uri(view_, kStartUri);
  }

  // From this launch's command line or a later one's: the page switches to
  // the first file through its document transition, leaving the current one
  // safely, and names the others, which it does not open.
  void open_files(GFile** files, gint n) {
    std::vector<std::string> paths;
    for (gint i = 0; i < n; ++i) {
      gchar* path = g_file_get_path(files[i]);
      if (!path) continue;  // a remote location: nothing local to open
      paths.emplace_back(path);
      g_free(path);
    }
    if (paths.empty()) return;
    open_request_.put(paths[0], std::vector<std::string>(paths.begin() + 1, paths.end()));
    ensure_window_visible();
    events_.emit("open-file", nullptr);
  }

  void ensure_window_visible() {
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
  }

  // From any thread: waits give up, then the loop ends on the main thread.
  void end() {
    if (facilities_) facilities_->close();
    on_main([app = app_] { g_application_quit(G_APPLICATION(app)); });
  }

  GtkApplication* app_;
  WindowEvents events_;
  Core core_;
  Menu menu_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<WindowFacilities> facilities_;
  DroppedFiles dropped_;
  OpenRequest open_request_;
};

}  // namespace

std::optional<int> run_window(const std::vector<std::string>& files) {
  if (!gtk_init_check(nullptr, nullptr)) return std::nullopt;
  GtkApplication* app = gtk_application_new(kAppId, G_APPLICATION_HANDLES_OPEN);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    logger("app")->warn("running without single-instance registration: {}", error->message);
    g_clear_error(&error);
  }
  // The files go in as the command line GApplication reads: in the running
  // instance they arrive through "open", else through "activate".
  std::vector<char*> argv{const_cast<char*>("plumeo")};
  for (const std::string& f : files) argv.push_back(const_cast<char*>(f.c_str()));
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  // A second launch: the running instance takes its files or brings its window forward.
  if (g_application_get_is_remote(G_APPLICATION(app))) {
    const int status = g_application_run(G_APPLICATION(app), argc, argv.data());
    g_object_unref(app);
    return status;
  }
  int status = 0;
  {
    WindowShell shell(app);
    status = g_application_run(G_APPLICATION(app), argc, argv.data());
    shell.final_exit();
  }
  g_object_unref(app);
  return status;
}

}  // namespace plumeo::gtk
