#include "app/core.h"

#include "util/heap.h"
#include "util/log.h"

namespace plumeo {
namespace {

// Commands block on the document's lock, a save or a child process; enough
// threads that a few slow ones never hold up the rest.
constexpr size_t kWorkerThreads = 8;

void register_exit_commands(CommandTable& t, ExitHandshake& h) {
  t.add("exit_ack", {}, [&h](const Json& a) -> Result<Json> {
    if (Result<Json> r = no_args(a, "struct ExitAckArgs"); !r) return r;
    h.exit_ack();
    return Json(nullptr);
  });
  t.add("exit_now", {}, [&h](const Json& a) -> Result<Json> {
    if (Result<Json> r = no_args(a, "struct ExitNowArgs"); !r) return r;
    h.exit_now();
    return Json(nullptr);
  });
  t.add("exit_cancel", {}, [&h](const Json& a) -> Result<Json> {
    if (Result<Json> r = no_args(a, "struct ExitCancelArgs"); !r) return r;
    h.exit_cancel();
    return Json(nullptr);
  });
}

}  // namespace

// Start-up, in order: the managed states and the dispatch table (each
// module's registration creates its state), then the exit commands. The
// shell adds its menu, window and facilities before its loop starts.
Core::Core(EventSink& events, std::function<void()> shell_end)
    : events_(events),
      shell_end_(std::move(shell_end)),
      handshake_(events, timers_, lifecycle_, ShellExit{[this] { request_exit(); }, [this] { shell_end_(); }}),
      workers_(kWorkerThreads) {
  purge_freed_memory_in_background();
  Services services{events_, assets_, lifecycle_};
  register_modules(table_, services);
  docs_ = services.docs;
  register_exit_commands(table_, handshake_);
  stop_api_ = std::move(services.stop_api);
  if (services.start_api) services.start_api();
}

Core::~Core() {
  if (stop_api_) stop_api_();
  timers_.stop();
  workers_.stop();
}

void Core::request_exit() {
  workers_.post([this] {
    if (handshake_.on_exit_request()) {
      logger("app")->info("exiting");
      shell_end_();
    }
  });
}

}  // namespace plumeo
