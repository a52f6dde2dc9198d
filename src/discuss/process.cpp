#include "discuss/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "discuss/bridge.h"
#include "util/fsio.h"
#include "util/log.h"

namespace plumeo::discuss {
namespace {

std::atomic<int64_t> next_serial{0};
std::atomic<uint64_t> next_prompt{0};

// The system prompt for one launch, readable by this user only: it holds
// the writer's unpublished text. A file left by an earlier run under the
// same name is replaced, never followed.
Result<std::string> write_prompt_file(const std::string& folder, const std::string& id, const std::string& prompt) {
  const std::string path = folder + "/" + id + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(next_prompt.fetch_add(1)) + ".prompt";
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Err{errno_text(errno)};
  const int err = write_all(fd, prompt);
  ::close(fd);
  if (err) {
    ::unlink(path.c_str());
    return Err{errno_text(err)};
  }
  return path;
}

// Starts a thread; the system's reason when none can be started.
template <class F>
Status start_thread(std::thread& t, F&& body) {
  try {
    t = std::thread(std::forward<F>(body));
    return {};
  } catch (const std::system_error& e) {
    return Err{e.what()};
  }
}

// For a child that is not registered yet and still has its three pipes; after registration
// unlaunch does the killing.
void abandon(Child& c) {
  close_fd(c.in);
  close_fd(c.out);
  close_fd(c.err);
  kill_and_reap(c.pid);
}

}  // namespace

Result<int64_t> launch(DiscussState& app, const std::shared_ptr<DiscussionDoc>& d, const std::string& system_prompt,
                       const std::optional<std::string>& resume) {
  std::string id, mode;
  {
    std::lock_guard data(d->data_mu);
    id = d->file.id;
    mode = d->file.mode;
  }
  if (app.shutting_down()) return Err{"the application is exiting"};
  Result<ProviderSettings> settings = load_settings();
  if (!settings) return Err{"cannot start the discussion: " + settings.error()};
  const std::string cwd = parent_folder(d->path);
  std::string prompt_path;  // none for a service: the prompt goes in the request
  Result<Child> child = Err{""};
  if (settings->openai()) {
    Result<std::string> key = read_api_key(*settings);
    if (!key) return Err{"cannot start the discussion: " + key.error()};
    const std::string told = mode == "research" ? system_prompt + kNoWebTools : system_prompt;
    child = start_bridge(app, {*settings, *key, mode, told, resume.has_value()});
    if (!child) return Err{"cannot start the discussion: " + child.error()};
  } else {
    const std::optional<std::string> program = app.program();
    if (!program) return Err{"claude CLI not found"};
    make_dirs(cwd);  // a missing folder shows in the start error below
    Result<std::string> prompt_file = write_prompt_file(cwd, id, system_prompt);
    if (!prompt_file) return Err{"cannot start claude sidecar: cannot write the system prompt: " + prompt_file.error()};
    prompt_path = *prompt_file;
    child = start_child(*program, sidecar_args(mode, prompt_path, resume), cwd);
    if (!child) {
      ::unlink(prompt_path.c_str());
      return Err{"cannot start claude sidecar: " + child.error()};
    }
  }
  // From here on the prompt file goes when the launch does: on a failure
  // below, or when its reader ends.
  auto drop_prompt = [&] {
    if (!prompt_path.empty()) ::unlink(prompt_path.c_str());
  };

  auto tail = std::make_shared<ErrTail>();
  auto collector = std::make_shared<std::thread>();
  if (Status started = start_thread(*collector, [fd = child->err, tail] { collect_stderr(fd, tail); }); !started) {
    abandon(*child);
    drop_prompt();
    return Err{"cannot start claude sidecar: " + started.error()};
  }
  child->err = -1;  // the collector's now
  const int64_t serial = next_serial.fetch_add(1) + 1;
  {
    std::lock_guard close(d->close_mu);
    if (d->pending && d->pending->serial == -1) d->pending->serial = serial;
  }
  const int out = std::exchange(child->out, -1);
  const std::shared_ptr<FileGuard> guard = guard_of(d->path);
  uint64_t stops_before = 0;
  {
    std::lock_guard reg(app.registry_mu);
    auto old = app.registry.find(id);
    if (old != app.registry.end()) {
      logger("discuss")->warn("a second sidecar was launched for a live discussion; killing the first");
      kill_live(old->second);
      app.registry.erase(old);
    }
    // Counted here, not when the reader starts: a close that comes before
    // the reader's first step must still count as a stop.
    stops_before = guard->stops.load();
    app.registry.emplace(id, Live{*child, serial, d});
  }
  ReaderArgs args{id, serial, d, out, tail, collector, resume.has_value(), stops_before, prompt_path};
  app.thread_started();
  std::thread reader;
  if (Status started = start_thread(reader, [&app, args = std::move(args)]() mutable {
        run_reader(app, std::move(args));
        app.thread_ended();
      });
      !started) {
    // The body never ran: its entry, its pipe and its collector are undone here.
    app.thread_ended();
    unlaunch(app, id, serial);
    int fd = out;
    close_fd(fd);
    collector->join();
    drop_prompt();
    return Err{"cannot start claude sidecar: " + started.error()};
  }
  reader.detach();
  return serial;
}

std::string user_line(std::string_view text) {
  const Json line = {{"message", {{"content", Json::array({{{"text", text}, {"type", "text"}}})}, {"role", "user"}}},
                     {"type", "user"}};
  // Invalid UTF-8 is replaced instead of throwing. Line feeds inside the text are escaped by the
  // dump, so one message stays one line.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Status send_line(Live& live, std::string_view text) {
  if (Status sent = write_pipe(live.child.in, user_line(text) + "\n"); !sent)
    return Err{"sidecar write failed: " + sent.error()};
  return {};
}

void kill_live(Live& live) {
  // Counted before the kill: the reader may see the stream end at once and must then find the
  // count already moved.
  guard_of(live.doc->path)->stops.fetch_add(1);
  kill_and_reap(live.child.pid);
  live.child.pid = -1;
  close_fd(live.child.in);
}

void unlaunch(DiscussState& app, const std::string& id, int64_t serial) {
  std::lock_guard reg(app.registry_mu);
  auto it = app.registry.find(id);
  // The id may belong to a newer launch by now, and that process is left running.
  if (it == app.registry.end() || it->second.serial != serial) return;
  kill_live(it->second);
  app.registry.erase(it);
}

void kill_all(DiscussState& app) {
  std::lock_guard reg(app.registry_mu);
  for (auto& [id, live] : app.registry) kill_live(live);
  app.registry.clear();
}

void shut_down(DiscussState& app) {
  app.stop_launches();
  kill_all(app);
}

void emit(DiscussState& app, const Json& payload) { app.events.emit("discussion-event", payload); }

}  // namespace plumeo::discuss
