#include "store/overlapped.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "parse.h"
#include "util/fsio.h"

namespace plumeo::store {
namespace {

// A task on a thread of its own (or at once when no thread can be had),
// joined however the caller's scope ends.
class Beside {
 public:
  explicit Beside(std::function<void()> task) : task_(std::move(task)) {
    try {
      thread_ = std::thread(task_);
    } catch (const std::system_error&) {
      task_();
    }
  }
  ~Beside() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::function<void()> task_;
  std::thread thread_;
};

// Writes buffers on a thread of its own while the caller fills the next one,
// so the sections are copied out on one core while the other copies the last
// buffer into the file; each buffer written is handed to the disk at once,
// leaving the flush at the end little to wait for.
class ChunkWriter {
 public:
  explicit ChunkWriter(int fd) : fd_(fd) {}
  ~ChunkWriter() { stop(); }

  // Takes buf's bytes and leaves buf empty, to be filled again. The thread
  // starts with the first full buffer: a text that fits in one needs none,
  // and without a thread to be had each buffer is written as it comes.
  void put(std::string& buf) {
    if (!thread_.joinable() && !alone_) start();
    if (alone_) {
      write(buf);
      buf.clear();
      return;
    }
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !full_; });
    std::swap(buf, next_);
    full_ = true;
    lock.unlock();
    cv_.notify_all();
    buf.clear();
  }

  // Writes the last buffer and waits for every one to be written; errno or 0.
  int finish(std::string& last) {
    if (thread_.joinable()) put(last);
    else write(last);
    stop();
    return err_;
  }

 private:
  void start() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      alone_ = true;
    }
  }

  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  void run() {
    std::string chunk;
    for (;;) {
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return full_ || done_; });
        if (!full_) return;
        std::swap(chunk, next_);
        full_ = false;
      }
      cv_.notify_all();
      write(chunk);
    }
  }

  void write(std::string_view chunk) {
    if (err_ || chunk.empty()) return;
    err_ = write_all(fd_, chunk);
    // Only a hint to start early: a failure to write surfaces in the fsync.
    if (!err_) ::sync_file_range(fd_, offset_, static_cast<off_t>(chunk.size()), SYNC_FILE_RANGE_WRITE);
    offset_ += static_cast<off_t>(chunk.size());
  }

  const int fd_;
  // Touched only by the side that writes (the thread once started, else the
  // caller); err_ is read after stop.
  off_t offset_ = 0;
  int err_ = 0;
  bool alone_ = false;
  std::mutex mu_;  // guards next_, full_ and done_
  std::condition_variable cv_;
  std::string next_;
  bool full_ = false, done_ = false;
  std::thread thread_;  // last: it runs on the members above
};

// Writes the text as serialize would join it, without joining it; errno or 0.
int write_text(int fd, const WrittenText& text) {
  constexpr size_t kChunk = 1 << 20;
  ChunkWriter writer(fd);
  std::string buf;
  buf.reserve(kChunk);
  serialize_pieces(text.order, text.had_bom, [&](std::string_view piece) {
    buf.append(piece);
    if (buf.size() < kChunk) return;
    writer.put(buf);
    buf.reserve(kChunk);
  });
  return writer.finish(buf);
}

// On two cores a task beside the writing slowed both; beyond two it hides.
bool core_to_spare() {
  static const bool spare = std::thread::hardware_concurrency() > 2;
  return spare;
}

}  // namespace

Flushed write_and_flush(int fd, const Outgoing& out, const std::function<void()>& beside) {
  Flushed done;
  std::optional<Beside> task;
  if (beside && core_to_spare()) task.emplace(beside);
  {
    std::optional<Beside> fingerprint;
    if (!out.text) fingerprint.emplace([&done, bytes = out.bytes] { done.digest = sha256(bytes); });
    done.err = out.text ? write_text(fd, *out.text) : write_all(fd, out.bytes);
    if (beside && !task && !done.err) task.emplace(beside);
    if (!done.err && ::fsync(fd) != 0) done.err = errno;
  }  // the fingerprint is made
  task.reset();  // and the task done
  return done;
}

}  // namespace plumeo::store
