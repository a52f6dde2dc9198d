// The reader of one launch: the program's output lines become changes of the
// discussion and "discussion-event"s; at the end of the stream it reaps the
// process when it still owns it, and either reports the exit or, when a
// resumed session turned out to be lost, replays the transcript to a fresh one.
#include <unistd.h>

#include "discuss/process.h"
#include "discuss/sources.h"
#include "journal.h"
#include "parse/scan.h"
#include "util/clock.h"
#include "util/log.h"

namespace plumeo::discuss {
namespace {

constexpr size_t kTailBytes = 2000;

Json payload(const std::string& id, const char* kind) { return Json{{"id", id}, {"kind", kind}}; }

// A missing, negative, fractional or non-numeric count is reported as 0.
uint64_t estimated_tokens(const Json& line) {
  const auto it = line.find("estimated_tokens");
  return it != line.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

// A missing member and one of another type both read as "", so callers can compare the result
// without checking first.
std::string string_at(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

std::optional<Json> on_system(DiscussionDoc& d, const std::string& id, const Json& line) {
  const std::string subtype = string_at(line, "subtype");
  if (subtype == "thinking_tokens") {
    Json e = payload(id, "thinking");
    e["tokens"] = estimated_tokens(line);
    return e;
  }
  const auto sid = line.find("session_id");
  if (subtype != "init" || sid == line.end() || !sid->is_string()) return std::nullopt;
  {
    std::lock_guard data(d.data_mu);
    // Replaces any earlier id, so the discussion remembers the session that announced itself last.
    d.file.session_id = sid->get<std::string>();
  }
  // Called with the data lock released, because a guard's io lock comes before it in the lock
  // order.
  persist_logged(d);
  Json e = payload(id, "init");
  e["sessionId"] = *sid;
  return e;
}

// Deltas are only passed on to the page. The stored reply is built from the "assistant" lines, so
// text that arrives both ways is not recorded twice.
std::optional<Json> on_stream_event(const std::string& id, const Json& line) {
  const auto ev = line.find("event");
  if (ev == line.end() || !ev->is_object() || string_at(*ev, "type") != "content_block_delta") return std::nullopt;
  const auto delta = ev->find("delta");
  if (delta == ev->end() || !delta->is_object() || string_at(*delta, "type") != "text_delta") return std::nullopt;
  Json e = payload(id, "delta");
  e["text"] = string_at(*delta, "text");
  return e;
}

// The texts of a message's "text" items, parted by a blank line.
std::string texts_of(const Json& content) {
  std::string out;
  for (const Json& item : content) {
    if (!item.is_object() || string_at(item, "type") != "text") continue;
    if (!out.empty()) out += "\n\n";
    out += string_at(item, "text");
  }
  return out;
}

std::optional<Json> on_assistant(DiscussionDoc& d, const std::string& id, const Json& line, Reply& reply) {
  const auto msg = line.find("message");
  if (msg == line.end() || !msg->is_object()) return std::nullopt;
  const auto content = msg->find("content");
  if (content == msg->end() || !content->is_array()) return std::nullopt;
  // The program speaks its own failures as assistant messages ("Not logged
  // in · Please run /login"): they are not the model's words.
  if (const auto err = line.find("error"); err != line.end() && !err->is_null()) {
    reply.error = err->is_string() ? err->get<std::string>() : err->dump();
    reply.failure = texts_of(*content);
    return std::nullopt;
  }
  std::optional<Json> tool;
  for (const Json& item : *content) {
    if (!item.is_object()) continue;
    const std::string type = string_at(item, "type");
    if (type == "text") {
      if (!reply.text.empty()) reply.text += "\n\n";
      reply.text += string_at(item, "text");
    } else if (type == "tool_use") {
      const std::string name = string_at(item, "name");
      std::string hint;
      if (const auto in = item.find("input"); in != item.end() && in->is_object())
        hint = in->contains("url") && (*in)["url"].is_string() ? string_at(*in, "url") : string_at(*in, "query");
      if (name == "WebFetch" && !hint.empty()) {
        std::lock_guard data(d.data_mu);
        add_sources(d.file.sources, {SourceRef{std::nullopt, hint}});
      }
      tool = payload(id, "tool");
      (*tool)["name"] = name;
      (*tool)["hint"] = hint;
    }
  }
  return tool;
}

// The summary of a pending close bound to this launch.
Json close_with_summary(DiscussionDoc& d, const std::string& id, const PendingClose& close, const std::string& text) {
  std::string anchor;
  {
    std::lock_guard data(d.data_mu);
    d.file.summary = text;
    add_sources(d.file.sources, extract_sources(text));
    d.file.state = close.outcome;
    d.file.closed_at = now_iso();
    anchor = d.file.anchor;
  }
  Json unrecorded = nullptr;
  if (Status err = persist(d); !err) {
    logger("discuss")->error("discussion persist failed on close: {}", err.error());
    unrecorded = err.error();
  }
  const char* kind = close.outcome == "distilled" ? "discuss-distilled" : "discuss-discard";
  append_soft(d.doc_path, event(kind, anchor, {{"discussion", id}}));
  Json e = payload(id, "closed");
  e["state"] = close.outcome;
  e["unrecorded"] = unrecorded;
  return e;
}

// The program's own account of a failed result: its assistant message, else
// the result's text, else its list of errors.
std::string failure_words(const Reply& r, const Json& line) {
  if (!r.failure.empty()) return r.failure;
  if (std::string result = string_at(line, "result"); !result.empty()) return result;
  std::string out;
  if (const auto errors = line.find("errors"); errors != line.end() && errors->is_array())
    for (const Json& e : *errors)
      if (e.is_string() && !e.get<std::string>().empty()) out += (out.empty() ? "" : "; ") + e.get<std::string>();
  return out;
}

std::optional<Json> on_failure(DiscussionDoc& d, const std::string& id, int64_t serial, const Json& line, Reply& r) {
  const std::string words = failure_words(r, line);
  const std::string error = std::exchange(r.error, std::string());
  r.text.clear();
  r.failure.clear();
  if (r.resumed && !r.init_seen) {
    // The session is gone; the reader replays the transcript once the
    // program has ended, so the writer is not shown this.
    logger("discuss")->info("the assistant program refused to resume discussion {}: {}", id, words);
    return std::nullopt;
  }
  bool closing = false;
  {
    // A close waiting for this reply is given up: the discussion stays open,
    // and no later reply may become its summary unasked.
    std::lock_guard lock(d.close_mu);
    if (d.pending && d.pending->serial == serial) d.pending.reset(), closing = true;
  }
  logger("discuss")->warn("the assistant program failed in discussion {}: {} {}", id, error, words);
  Json e = payload(id, "turn");
  e["text"] = words;
  e["isError"] = true;
  // A model service's failures come named ("provider-key", …) so the page says them in its language.
  e["reason"] = error == "authentication_failed" ? "not-logged-in" : error.starts_with("provider-") ? error : "failed";
  e["closing"] = closing;
  return e;
}

std::optional<Json> on_result(DiscussionDoc& d, const std::string& id, int64_t serial, const Json& line, Reply& r) {
  const auto err = line.find("is_error");
  const bool is_error = err != line.end() && err->is_boolean() && err->get<bool>();
  if (is_error || !r.error.empty()) return on_failure(d, id, serial, line, r);
  const std::string text = std::exchange(r.text, std::string());
  std::optional<PendingClose> close;
  {
    std::lock_guard lock(d.close_mu);
    if (d.pending && d.pending->serial == serial) close = std::exchange(d.pending, std::nullopt);
  }
  if (close) return close_with_summary(d, id, *close, text);
  if (!text.empty()) {
    {
      std::lock_guard data(d.data_mu);
      add_sources(d.file.sources, extract_sources(text));
      d.file.turns.push_back({"assistant", text, now_iso()});
    }
    persist_logged(d);
  }
  Json e = payload(id, "turn");
  e["text"] = text;
  e["isError"] = false;
  return e;
}

// Whether a reader that saw no "init" after a resume should replay: nothing
// stopped it and the discussion was not deleted meanwhile.
bool session_was_lost(const ReaderArgs& a, bool init_seen) {
  if (!a.resumed || init_seen) return false;
  const std::shared_ptr<FileGuard> g = guard_of(a.doc->path);
  // If the count was 2 at registration and a stop has made it 3, the end was asked for and nothing
  // is replayed.
  if (g->stops.load() != a.stops_before) return false;
  std::lock_guard io(g->io);
  return !discarded_locked(*g, a.doc->path);
}

// Removes this launch's entry if it is still this launch's: then the reader
// owns the process and reaps it. The exit code, null when not reaped here.
Json reap_if_owner(DiscussState& app, const ReaderArgs& a) {
  pid_t pid = -1;
  {
    std::lock_guard reg(app.registry_mu);
    auto it = app.registry.find(a.id);
    // A missing entry or another serial means that whoever removed this launch's entry has already
    // reaped the process; waiting again could hit a reused pid.
    if (it != app.registry.end() && it->second.serial == a.serial) {
      pid = it->second.child.pid;
      // Closed under the registry lock, which senders hold too, so no message is written to a
      // descriptor that has just been closed.
      close_fd(it->second.child.in);
      app.registry.erase(it);
    }
  }
  if (pid < 0) return nullptr;
  // Waited for outside the lock, so a program slow to exit does not hold up other discussions.
  const std::optional<int> code = wait_child(pid);
  return code ? Json(*code) : Json(nullptr);
}

}  // namespace

void append_tail(ErrTail& tail, std::string_view line) {
  std::lock_guard lock(tail.mu);
  tail.text.append(line);
  tail.text.push_back('\n');
  if (tail.text.size() <= kTailBytes) return;
  // With 2005 bytes the cut starts at 5; if bytes 5 and 6 continue a character it moves to 7 and
  // 1998 bytes remain.
  size_t cut = tail.text.size() - kTailBytes;
  // Never inside a character: move to the next one.
  while (cut < tail.text.size() && (static_cast<unsigned char>(tail.text[cut]) & 0xC0) == 0x80) ++cut;
  tail.text.erase(0, cut);
}

// Reads until the pipe ends, even though little is kept: an error pipe left unread would fill up
// and block the program.
void collect_stderr(int fd, std::shared_ptr<ErrTail> tail) {
  LineReader lines(fd);
  while (std::optional<std::string> line = lines.next()) append_tail(*tail, *line);
  close_fd(fd);
}

std::optional<Json> handle_line(DiscussionDoc& d, int64_t serial, std::string_view line, Reply& reply) {
  Json j;
  try {
    j = Json::parse(line);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (!j.is_object()) return std::nullopt;
  std::string id;
  {
    std::lock_guard data(d.data_mu);
    id = d.file.id;
  }
  const std::string type = string_at(j, "type");
  if (type == "system") {
    std::optional<Json> e = on_system(d, id, j);
    if (e && (*e)["kind"] == "init") reply.init_seen = true;
    return e;
  }
  if (type == "stream_event") return on_stream_event(id, j);
  if (type == "assistant") return on_assistant(d, id, j, reply);
  if (type == "result") return on_result(d, id, serial, j, reply);
  return std::nullopt;
}

void run_reader(DiscussState& app, ReaderArgs a) {
  Reply reply;
  reply.resumed = a.resumed;
  LineReader lines(a.out);
  while (std::optional<std::string> line = lines.next()) {
    if (scan::trim_end_ws(scan::trim_start_ws(*line)).empty()) continue;
    std::optional<Json> e = handle_line(*a.doc, a.serial, *line, reply);
    if (e) emit(app, *e);
  }
  close_fd(a.out);
  const Json code = reap_if_owner(app, a);
  // The program read its prompt when it started; the writer's text does not
  // stay behind in a file.
  if (!a.prompt_file.empty()) ::unlink(a.prompt_file.c_str());
  a.collector->join();
  Json exit = payload(a.id, "exit");
  exit["code"] = code;
  if (session_was_lost(a, reply.init_seen)) {
    const Status spawned = spawn_fallback(app, a.doc);
    if (spawned) return;
    exit["stderr"] = spawned.error();
  } else {
    std::lock_guard lock(a.tail->mu);
    exit["stderr"] = a.tail->text;
  }
  emit(app, exit);
}

}  // namespace plumeo::discuss
