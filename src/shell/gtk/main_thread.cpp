/*
 * Moves a job to the heap so it outlives the caller; GLib's default context runs it once, then its
 * destroy notify frees it.
 */
#include "shell/gtk/main_thread.h"

namespace plumeo::gtk {

void on_main(std::function<void()> job) {
  auto* heap = new std::function<void()>(std::move(job));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace plumeo::gtk
