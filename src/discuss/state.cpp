/*
 * Finds the assistant program, builds its command line for a mode, and counts the threads that
 * must end before the state is destroyed. Two separate locks are taken here: the registry's for
 * the running processes, and a private one for the thread count alone.
 */
#include "discuss/state.h"

#include <cstdlib>

namespace plumeo::discuss {

void shut_down(DiscussState& app);  // discuss/process.h

DiscussState::~DiscussState() {
  // Shutting down comes first, as the wait after it has no time limit and ends only when the
  // thread count reaches zero.
  shut_down(*this);
  wait_for_threads();
}

std::optional<std::string> DiscussState::program() {
  // A failed search is kept too: `found_` then stays empty, and later calls return nothing without
  // looking again.
  std::call_once(found_once_, [this] {
    for (const std::string& c : program_candidates())
      if (answers_version(c)) {
        found_ = c;
        return;
      }
  });
  return found_;
}

std::vector<std::string> DiscussState::live_ids() {
  std::vector<std::string> ids;
  std::lock_guard lock(registry_mu);
  for (const auto& [id, live] : registry) ids.push_back(id);
  return ids;
}

// Each start needs exactly one matching end. The count is unsigned, so one end too many would wrap
// it to a huge number and the wait would not finish.
void DiscussState::thread_started() {
  std::lock_guard lock(threads_mu_);
  ++threads_;
}

void DiscussState::thread_ended() {
  std::lock_guard lock(threads_mu_);
  // Notified with the lock held: the waiter may be the destructor, which cannot go on to destroy
  // the condition variable before this thread releases the mutex.
  if (--threads_ == 0) threads_cv_.notify_all();
}

void DiscussState::wait_for_threads() {
  std::unique_lock lock(threads_mu_);
  threads_cv_.wait(lock, [this] { return threads_ == 0; });
}

std::vector<std::string> program_candidates() {
  const char* h = std::getenv("HOME");
  const std::string home = h ? h : "";
  return {"claude",
          home + "/.local/bin/claude",
          home + "/.claude/local/claude",
          home + "/.npm-global/bin/claude",  // npm's usual user prefix
          "/opt/homebrew/bin/claude",
          "/usr/local/bin/claude",
          "/usr/bin/claude"};
}

std::vector<std::string> sidecar_args(const std::string& mode, const std::string& prompt_file,
                                      const std::optional<std::string>& resume) {
  std::vector<std::string> a = {"-p",
                                "--input-format",
                                "stream-json",
                                "--output-format",
                                "stream-json",
                                "--verbose",
                                "--include-partial-messages",
                                "--disable-slash-commands",
                                "--strict-mcp-config",
                                "--setting-sources",
                                "",
                                "--system-prompt-file",
                                prompt_file};
  if (mode == "chat") {
    a.insert(a.end(), {"--tools", "", "--model", "haiku"});
  } else if (mode == "research") {
    a.insert(a.end(), {"--tools", "WebSearch,WebFetch", "--allowedTools", "WebSearch,WebFetch", "--model", "sonnet"});
  } else {
    // Any mode other than "chat" and "research" lands here, without tools.
    a.insert(a.end(), {"--tools", "", "--model", "sonnet"});
  }
  if (resume) a.insert(a.end(), {"--resume", *resume});
  return a;
}

}  // namespace plumeo::discuss
