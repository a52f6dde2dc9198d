// The assistant program's processes: one per live discussion, started in
// print mode with JSON lines on its standard input and output. Launching
// registers the process under a fresh serial and starts its reader (see
// discuss/reader.cpp); stopping kills and reaps it. Every child is reaped
// exactly once: by the command that removes its entry, or by its reader.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "discuss/state.h"

namespace plumeo::discuss {

// Starts the program for the discussion, or the bridge to the model service
// the assistant settings name (discuss/bridge.h), and registers it; the
// launch serial.
Result<int64_t> launch(DiscussState& app, const std::shared_ptr<DiscussionDoc>& d, const std::string& system_prompt,
                       const std::optional<std::string>& resume);

// One user message as the program reads it.
std::string user_line(std::string_view text);
// Writes the message and a line feed to the process; the caller holds the
// registry lock. "sidecar write failed: …" on failure.
Status send_line(Live& live, std::string_view text);

// Counts a stop for the discussion, kills its process and reaps it.
void kill_live(Live& live);
// Removes and stops the id's process if it is still that launch.
void unlaunch(DiscussState& app, const std::string& id, int64_t serial);
// Removes and stops every process.
void kill_all(DiscussState& app);
// As kill_all, and no launch is accepted afterwards (the application exits).
void shut_down(DiscussState& app);

// Sends a "discussion-event" to the page.
void emit(DiscussState& app, const Json& payload);

// Starts a fresh session that is told the archived transcript, replacing a
// lost one (or closing an idle discussion that never had a session).
Status spawn_fallback(DiscussState& app, const std::shared_ptr<DiscussionDoc>& d);

// ---- discuss/reader.cpp ----

// The last 2000 bytes of a process's standard error.
struct ErrTail {
  std::mutex mu;
  std::string text;
};
void append_tail(ErrTail& tail, std::string_view line);

struct ReaderArgs {
  std::string id;
  int64_t serial = 0;
  std::shared_ptr<DiscussionDoc> doc;
  int out = -1;  // owned by the reader
  std::shared_ptr<ErrTail> tail;
  std::shared_ptr<std::thread> collector;  // joined before the exit is reported
  bool resumed = false;
  uint64_t stops_before = 0;  // the file's stop count when the launch was registered
  std::string prompt_file;    // removed when the stream ends
};
// The reader's body, run on its own thread.
void run_reader(DiscussState& app, ReaderArgs args);
// The collector's body: the error pipe's lines into the tail; closes `fd`.
void collect_stderr(int fd, std::shared_ptr<ErrTail> tail);

// What a reader has gathered of the reply in progress, and of its launch.
struct Reply {
  std::string text;     // the assistant's words of this turn
  std::string failure;  // the program's words when it reported an error this turn
  std::string error;    // its error code ("authentication_failed", …); empty when none
  bool resumed = false;  // the launch resumed a session
  bool init_seen = false;
};

// One output line of the program: its effect on the discussion, and the
// event to send, if any. An error the program reports (an assistant message
// with `error`, a result with `is_error`) is never a turn nor a summary: it
// becomes a "turn" event with `isError`, the program's words as `text` and
// `reason` "not-logged-in" or "failed", or nothing at all when it refuses a
// resumed session (the transcript is replayed instead).
std::optional<Json> handle_line(DiscussionDoc& d, int64_t serial, std::string_view line, Reply& reply);

}  // namespace plumeo::discuss
