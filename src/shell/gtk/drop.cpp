#include "shell/gtk/drop.h"

#include <utility>

namespace plumeo::gtk {

void DroppedFiles::watch(WebKitWebView* view) {
  // Runs before WebKit's own handler, which turns the same data into the page's drag.
  g_signal_connect(view, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                  gpointer self) { static_cast<DroppedFiles*>(self)->received(data); }),
                   this);
}

void DroppedFiles::received(GtkSelectionData* data) {
  // WebKit asks for several forms of one drag; only the URI list names files.
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** uri = uris; *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  std::lock_guard lock(mu_);
  paths_ = std::move(paths);
}

std::vector<std::string> DroppedFiles::take() {
  std::lock_guard lock(mu_);
  return std::exchange(paths_, {});
}

void register_drop_command(CommandTable& table, DroppedFiles& files) {
  table.add("shell_dropped_paths", {}, [&files](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    return Json(files.take());
  });
}

}  // namespace plumeo::gtk
