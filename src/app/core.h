// The process's outer frame, shared by both shells: the command table with
// every module's commands, the asset scope, the lifecycle hooks, the exit
// handshake and the worker threads that run commands and exit requests.
// A shell builds its event sink, then the Core, registers its own
// facilities, and runs its loop; when the loop ends it calls final_exit().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/assets.h"
#include "app/commands.h"
#include "app/lifecycle.h"
#include "app/workers.h"
#include "util/event_sink.h"

namespace plumeo {

namespace store {
class DocState;
}

// What a module receives when it registers its commands.
struct Services {
  EventSink& events;
  AssetScope& assets;
  Lifecycle& lifecycle;  // a module sets the hooks it owns
  // The open document's state, set by the store's registration for the
  // modules registered after it (materials, discussions).
  store::DocState* docs = nullptr;
  // The discussions' rows of the materials list, set by the discussions'
  // registration for the materials registered after it.
  std::function<std::vector<nlohmann::ordered_json>(const std::string& doc_path)> discussion_rows = {};
  // The local API, set by its registration: started once the table is
  // complete, stopped before the states its threads reach go away.
  std::function<void()> start_api = {}, stop_api = {};
};

// Every module's commands; each module adds its `register_*_commands` here.
void register_modules(CommandTable& table, Services& services);

class Core {
 public:
  // `shell_end` ends the running shell's loop (from any thread).
  Core(EventSink& events, std::function<void()> shell_end);
  // Stops the timers, then drains and joins the workers.
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  CommandTable& commands() { return table_; }
  AssetScope& assets() { return assets_; }
  ExitHandshake& handshake() { return handshake_; }
  Workers& workers() { return workers_; }
  // The shell sets the hooks it owns (before_restart).
  Lifecycle& lifecycle() { return lifecycle_; }
  // The document store's state (browser mode's upload route imports into it).
  store::DocState& docs() { return *docs_; }

  // An exit request from the shell (window close, quit key, signal). The
  // handshake runs on a worker, since it saves; when it lets the exit
  // proceed, the shell's loop is ended.
  void request_exit();
  // After the loop has ended: the final save and the kill of assistants.
  void final_exit() { handshake_.final_exit(); }

 private:
  EventSink& events_;
  std::function<void()> shell_end_;
  Lifecycle lifecycle_;
  CommandTable table_;
  AssetScope assets_;
  ThreadTimers timers_;
  ExitHandshake handshake_;
  Workers workers_;
  store::DocState* docs_ = nullptr;
  std::function<void()> stop_api_;
};

}  // namespace plumeo
