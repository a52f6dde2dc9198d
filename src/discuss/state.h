// The discussions' managed state: the registry of running assistant
// processes (a discussion is live exactly when it has an entry here), the
// located program, and the threads that read the processes. Also the
// invocation of the program per mode. The registry lock comes before any
// discussion file's locks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discuss/files.h"
#include "store/state.h"
#include "util/child.h"
#include "util/event_sink.h"

namespace plumeo::discuss {

// One running process of a discussion. Only a holder of the registry lock
// writes to `child.in`, so lines from different commands never interleave.
struct Live {
  Child child;
  int64_t serial = 0;
  std::shared_ptr<DiscussionDoc> doc;
};

class DiscussState {
 public:
  DiscussState(store::DocState& docs, EventSink& events) : docs(docs), events(events) {}
  // Kills every process and waits for the threads that read them.
  ~DiscussState();
  DiscussState(const DiscussState&) = delete;
  DiscussState& operator=(const DiscussState&) = delete;

  store::DocState& docs;
  EventSink& events;
  std::mutex registry_mu;
  std::map<std::string, Live> registry;  // guarded by registry_mu

  // The assistant program's path, located on first use and kept for the run.
  std::optional<std::string> program();
  // Ids with a running process.
  std::vector<std::string> live_ids();

  // Set when the application exits: no process is started after it.
  void stop_launches() { stopping_ = true; }
  bool shutting_down() const { return stopping_; }

  // Reader and collector threads: counted, so the state outlives them.
  void thread_started();
  void thread_ended();
  void wait_for_threads();

 private:
  std::atomic<bool> stopping_{false};
  std::once_flag found_once_;
  std::optional<std::string> found_;
  std::mutex threads_mu_;
  std::condition_variable threads_cv_;
  size_t threads_ = 0;
};

// The places the program is looked for, in order ("claude" on PATH first).
std::vector<std::string> program_candidates();
// The program's arguments for a mode, in their fixed order. The system
// prompt goes in a file: a reverse outline of a long chapter is far more than
// one argument may hold (128 KiB on Linux).
std::vector<std::string> sidecar_args(const std::string& mode, const std::string& prompt_file,
                                      const std::optional<std::string>& resume);

}  // namespace plumeo::discuss
