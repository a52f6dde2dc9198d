/*
 * Holds a conversation with a chat service on a detached thread that talks to the rest of the
 * program over three pipes. start_bridge makes the pipes, gives one end of each to the thread and
 * returns the others as a Child. On the thread, Bridge reads a user line, adds it to the history,
 * streams the answer out as JSON lines and ends the turn with a result line. The history is sent
 * whole with each request, since it is the only memory of the conversation. probe_service uses the
 * same request and failure code for a single question, without pipes or retries.
 */
#include "discuss/bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

#include "discuss/openai.h"
#include "util/fsio.h"
#include "util/http.h"
#include "util/log.h"
#include "util/ulid.h"

namespace plumeo::discuss {

const char* const kNoWebTools =
    "\n\nThis service gives you no web search and no page fetching. Say so plainly when the writer asks you to look "
    "something up; never claim to have read a page, and never invent a source.";

namespace {

// Counts all tries, the first included, so there are at most two waits: 500 ms, then 1 s.
constexpr int kAttempts = 3;
constexpr auto kFirstBackoff = std::chrono::milliseconds(500);

struct Ends {
  int in = -1;   // user lines from the registry
  int out = -1;  // the lines the reader reads
  int err = -1;  // held open so the collector ends with us
};

// One message is one line: the dump is compact and newlines inside strings are escaped. Invalid
// UTF-8 is replaced, since the default handler would throw.
std::string line_of(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

Json text_content(const std::string& text) { return Json::array({{{"type", "text"}, {"text", text}}}); }

// Whether the writer stopped: the registry closed our input.
bool input_closed(int fd) {
  pollfd p{fd, POLLIN, 0};
  // The zero timeout makes this a check without waiting. A user line waiting to be read raises
  // POLLIN alone and does not count as a stop.
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Joins the text items with a blank line, so "a" and "b" give "a\n\nb". Broken JSON or a missing
// content gives nullopt, and run skips the line.
std::optional<std::string> user_text(const std::string& line) {
  try {
    const Json j = Json::parse(line);
    std::string out;
    for (const Json& item : j.at("message").at("content"))
      if (item.value("type", "") == "text") out += (out.empty() ? "" : "\n\n") + item.value("text", "");
    return out;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

struct Failure {
  std::string reason, sentence;  // none when the answer came whole
  bool retryable = false;
};

// What went wrong with an answer that was not stopped, if anything.
Failure failure_of(const http::StreamEnd& end, bool complete, const std::string& base_url) {
  // The order of the checks picks the reason: an HTTP error status comes first, as its body may
  // say more than a transport error. 429 and 500 can be retried, 401 cannot.
  if (end.status >= 400)
    return {openai::status_reason(end.status), openai::status_sentence(end.status, end.body),
            end.status == 429 || end.status >= 500};
  if (end.timed_out) return {"provider-timeout", "The model service did not answer in time; try again.", true};
  if (!end.error.empty() && end.status == 0)
    return {"provider-unreachable", "The model service at " + base_url + " could not be reached: " + end.error, true};
  // By now any transport error came after a status had arrived. A stream that ends without an
  // error but also without its finishing mark counts as cut too.
  if (!complete || !end.error.empty())
    return {"provider-dropped", "The connection to the model service was cut before the reply was complete; try again.",
            true};
  return {};
}

// Some services quote a refused key back in their error: it is never passed on.
std::string without_key(std::string text, const std::string& key) {
  // An empty key would match at every position and the loop would never end.
  if (key.empty()) return text;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) text.replace(at, key.size(), "[the key]");
  return text;
}

http::Headers headers_for(const std::string& key) {
  http::Headers headers = {"Content-Type: application/json", "Accept: text/event-stream"};
  if (!key.empty()) headers.push_back("Authorization: Bearer " + key);
  return headers;
}

// Runs on one thread, so the history needs no lock. It starts with the system prompt and is never
// empty, which lets run look at its last message unchecked. The pipe ends are borrowed:
// start_bridge's thread closes them after the Bridge is gone.
class Bridge {
 public:
  Bridge(BridgeArgs a, Ends e) : a_(std::move(a)), e_(e) {
    history_.push_back({"system", a_.system_prompt});
  }

  void run() {
    if (a_.resume) return;  // no session to go back to: the reader replays the transcript
    if (!put({{"type", "system"}, {"subtype", "init"}, {"session_id", new_ulid()}})) return;
    LineReader lines(e_.in);
    while (std::optional<std::string> line = lines.next()) {
      std::optional<std::string> text = user_text(*line);
      if (!text) continue;
      // A failed turn leaves its question unanswered: the next one joins it.
      if (history_.back().role == "user") history_.back().content += "\n\n" + *text;
      else history_.push_back({"user", *text});
      if (!turn()) return;
    }
  }

 private:
  // An empty reason means the answer came whole, unless stopped is set; then the turn ends without
  // a result line.
  struct Attempt {
    std::string text;
    bool got_token = false, complete = false, stopped = false;
    uint64_t reasoning = 0;
    std::string reason, sentence;  // a failure
    bool retryable = false;
  };

  bool put(const Json& j) { return write_pipe(e_.out, line_of(j)).ok(); }

  // One answer; false when the writer stopped or the reader is gone.
  bool turn() {
    Attempt at;
    auto backoff = kFirstBackoff;
    for (int i = 0; i < kAttempts; ++i) {
      at = attempt();
      if (at.stopped) return false;
      // Once text has gone out there is no second try: the reader already has those deltas, and a
      // new answer would be added to them.
      if (at.reason.empty() || !at.retryable || at.got_token || i + 1 == kAttempts) break;
      logger("discuss")->info("the model service failed before answering ({}); trying again", at.reason);
      // Waits in steps of 50 ms, so that a closed input is noticed during the wait and not after
      // it.
      for (auto waited = std::chrono::milliseconds(0); waited < backoff; waited += std::chrono::milliseconds(50)) {
        if (input_closed(e_.in)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      backoff *= 2;
    }
    if (!at.reason.empty()) {
      // The failed turn adds no assistant message, which leaves the question last in the history.
      // If both lines can be written, turn returns true and the bridge goes on to the next
      // question.
      at.sentence = without_key(std::move(at.sentence), a_.key);
      logger("discuss")->warn("the model service failed: {}", at.sentence);
      return put({{"type", "assistant"}, {"error", at.reason}, {"message", {{"content", text_content(at.sentence)}}}}) &&
             put({{"type", "result"}, {"is_error", true}});
    }
    history_.push_back({"assistant", at.text});
    return put({{"type", "assistant"}, {"message", {{"content", text_content(at.text)}}}}) &&
           put({{"type", "result"}, {"is_error", false}});
  }

  // Makes one request. The callback ends the stream by returning false, either for an error inside
  // the stream (reason is set) or because a write failed (reader_gone is set).
  Attempt attempt() {
    Attempt at;
    openai::SseSplitter sse;
    bool reader_gone = false;
    const http::Headers headers = headers_for(a_.key);
    const auto on_piece = [&](std::string_view piece) {
      for (const std::string& data : sse.feed(piece)) {
        const openai::Chunk c = openai::parse_chunk(data);
        if (!c.error.empty()) {
          at.reason = "provider-failed";
          at.sentence = "The model service stopped with an error: " + c.error;
          return false;
        }
        if (c.done || c.finished) at.complete = true;
        if (c.reasoning_chars) {
          // The estimate is a running total, not a step: pieces of 90 and then 60 send 30 and then
          // 50.
          at.reasoning += *c.reasoning_chars;
          // About three bytes a token in the mixed text these services think in.
          if (!put({{"type", "system"}, {"subtype", "thinking_tokens"}, {"estimated_tokens", at.reasoning / 3}})) {
            reader_gone = true;
            return false;
          }
        }
        if (c.text.empty()) continue;
        at.got_token = true;
        at.text += c.text;
        const Json delta = {{"type", "stream_event"},
                            {"event", {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", c.text}}}}}};
        if (!put(delta)) {
          reader_gone = true;
          return false;
        }
      }
      return true;
    };
    const http::StreamEnd end =
        http::post_stream(a_.settings.chat_url(), headers, openai::request_body(a_.settings.model_for(a_.mode), history_),
                            on_piece, [&] { return !input_closed(e_.in); }, limits());
    // A stop without a reason came from the closed input. One with a reason is the service's own
    // error and must be reported as a failure; it leaves retryable false, so it is not tried
    // again.
    if (reader_gone || (end.stopped && at.reason.empty())) {
      at.stopped = true;
      return at;
    }
    if (!at.reason.empty()) return at;
    const Failure f = failure_of(end, at.complete, a_.settings.base_url);
    at.reason = f.reason;
    at.sentence = f.sentence;
    at.retryable = f.retryable;
    return at;
  }

  http::StreamLimits limits() const {
    http::StreamLimits l;
    l.stall_seconds = a_.settings.timeout_seconds;
    return l;
  }

  BridgeArgs a_;
  Ends e_;
  std::vector<openai::Message> history_;
};

}  // namespace

// Stops reading as soon as the answer is complete. The wait is capped so that a writer is not left
// hanging: a timeout of 120 seconds becomes 30, one of 10 stays 10.
Result<std::string> probe_service(const ProviderSettings& s, const std::string& key) {
  std::string said;
  bool complete = false;
  std::string in_stream;
  openai::SseSplitter sse;
  const auto on_piece = [&](std::string_view piece) {
    for (const std::string& data : sse.feed(piece)) {
      const openai::Chunk c = openai::parse_chunk(data);
      if (!c.error.empty()) return in_stream = c.error, false;
      said += c.text;
      complete = complete || c.done || c.finished;
    }
    return !complete;
  };
  http::StreamLimits limits;
  limits.stall_seconds = std::min(s.timeout_seconds, 30L);
  limits.total_seconds = 60;
  const http::StreamEnd end =
      http::post_stream(s.chat_url(), headers_for(key), openai::request_body(s.model_for("chat"), {{"user", "Reply with OK."}}),
                          on_piece, [] { return true; }, limits);
  // Must come before the check of end.stopped: an error in the stream stops it as well and would
  // otherwise pass for a whole answer.
  if (!in_stream.empty()) return Err{without_key("The model service stopped with an error: " + in_stream, key)};
  if (end.stopped) complete = true;  // we stopped once the answer was whole
  const Failure f = failure_of(end, complete, s.base_url);
  if (!f.reason.empty()) return Err{without_key(f.sentence, key)};
  return said;
}

// The thread owns in[0], out[1] and err[1]; the other three go to the caller in the Child.
// O_CLOEXEC keeps programs started meanwhile from inheriting an end, which would hold a pipe open
// after its owner closed it.
Result<Child> start_bridge(DiscussState& app, BridgeArgs args) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return Err{errno_text(errno)};
  if (::pipe2(out, O_CLOEXEC) != 0) {
    // Saved first, because close may overwrite errno.
    const int e = errno;
    ::close(in[0]), ::close(in[1]);
    return Err{errno_text(e)};
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    const int e = errno;
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return Err{errno_text(e)};
  }
  const Ends ends{in[0], out[1], err[1]};
  // Counted before the thread exists, so that thread_ended cannot run ahead of it.
  app.thread_started();
  try {
    std::thread([&app, args = std::move(args), ends]() mutable {
      {
        // The inner block destroys the Bridge before its pipe ends are closed. thread_ended comes
        // last, as app is held by reference and must live until then.
        Bridge b(std::move(args), ends);
        b.run();
      }
      for (int fd : {ends.in, ends.out, ends.err}) ::close(fd);
      app.thread_ended();
    }).detach();
  } catch (const std::system_error& e) {
    // No thread was started, so the count is taken back and all six ends are closed here.
    app.thread_ended();
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    return Err{e.what()};
  }
  Child c;
  c.in = in[1];
  c.out = out[0];
  c.err = err[0];
  return c;
}

}  // namespace plumeo::discuss
