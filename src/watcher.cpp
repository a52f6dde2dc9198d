#include "watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "store/external.h"
#include "util/fsio.h"
#include "util/log.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;

// Creation (renames onto a name included), modification (metadata too) and
// removal: the kinds of change that can make the file differ.
constexpr uint32_t kMask = IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM;

// One write by another program arrives as several events (truncate, write,
// metadata); events this close together are one look at the file.
constexpr int kCoalesceMillis = 30;

}  // namespace

// One inotify instance on one folder and the thread that reads it.
class DocWatcher::Active {
 public:
  Active(store::DocState& state, std::string path) : state_(state), path_(std::move(path)) {}
  ~Active() {
    if (stop_fd_ >= 0) {
      const uint64_t one = 1;
      (void)::write(stop_fd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
  }

  // Creates the instance; "创建 watcher 失败: …" on failure.
  Status create() {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stop_fd_ = fd_ < 0 ? -1 : ::eventfd(0, EFD_CLOEXEC);
    if (fd_ < 0 || stop_fd_ < 0) return Err{"创建 watcher 失败: " + errno_text(errno)};
    return {};
  }

  // Watches the folder and starts the thread; "watch 失败: …" on failure.
  Status start(const std::string& folder) {
    folder_ = folder;
    if (::inotify_add_watch(fd_, folder.c_str(), kMask) < 0) return Err{"watch 失败: " + errno_text(errno)};
    thread_ = std::thread([this] { run(); });
    return {};
  }

 private:
  void run() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    bool pending = false;
    for (;;) {
      const int ready = ::poll(fds, 2, pending ? kCoalesceMillis : -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        logger("watcher")->warn("watching {} stopped: {}", folder_, errno_text(errno));
        return;
      }
      if (fds[1].revents) return;
      if (ready == 0) {  // quiet again: look at the file once
        pending = false;
        store::announce_external_change(state_, path_);
        continue;
      }
      pending = drain() || pending;
    }
  }

  // Reads the queued events; true when one names the watched path.
  bool drain() {
    alignas(inotify_event) char buf[16384];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    bool concerns_us = false;
    for (ssize_t off = 0; off < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
      off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->len > 0 && fs::path(folder_) / e->name == fs::path(path_)) concerns_us = true;
    }
    return concerns_us;
  }

  store::DocState& state_;
  const std::string path_;
  std::string folder_;
  int fd_ = -1;
  int stop_fd_ = -1;
  std::thread thread_;
};

DocWatcher::DocWatcher(store::DocState& state) : state_(state) {}

DocWatcher::~DocWatcher() {
  std::lock_guard lock(mu_);
  active_.reset();
}

Result<store::Json> DocWatcher::watch_document(const std::string& requested) {
  std::lock_guard lock(mu_);
  active_.reset();
  path_.clear();

  // A symlink is watched at its target, where the store opens and saves it.
  std::string unresolved;
  const std::string path = write_target(requested, unresolved).value_or(requested);

  auto next = std::make_unique<Active>(state_, path);
  if (Status created = next->create(); !created) return Err{created.error()};
  const fs::path p(path);
  if (!p.has_parent_path() || p.parent_path() == p) return Err{"文档没有父目录"};
  const Status started = next->start(p.parent_path().string());
  store::announce_external_change(state_, path);
  if (!started) return Err{started.error()};
  active_ = std::move(next);
  path_ = path;
  return store::Json();
}

Result<store::Json> DocWatcher::unwatch_document() {
  std::lock_guard lock(mu_);
  active_.reset();
  path_.clear();
  return store::Json();
}

}  // namespace plumeo
