/*
 * Runs blocking HTTP transfers through the function table that curl() returns. Each transfer
 * builds an Easy on the stack, lets prepare set the common options, then sets its own, which must
 * come second to override them. During easy_perform libcurl hands the bytes to a callback, which
 * works on a sink in the caller's frame and leaves its reason for stopping there. The caller reads
 * the sink before it turns the CURLcode into text. The last two functions only compare address
 * text.
 */
#include "util/http.h"

#include "util/curl_loader.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>

namespace plumeo::http {
namespace {

// A stalled transfer (under one byte a second for this long) is given up.
constexpr long kStallSeconds = 60;
constexpr long kConnectSeconds = 20;
constexpr long kMaxRedirects = 5;

// One transfer's handle and header list, freed through the loaded library.
struct Easy {
  // Null until prepare has the library; the destructor takes that to mean nothing was allocated.
  const Curl* c = nullptr;
  CURL* handle = nullptr;
  curl_slist* headers = nullptr;
  // The handle keeps this buffer's address, one reason an Easy must not be copied or moved.
  char error[CURL_ERROR_SIZE] = {};

  Easy() = default;
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  ~Easy() {
    if (!c) return;
    // The handle goes first: libcurl does not copy the header list, so the list has to outlive it.
    if (handle) c->easy_cleanup(handle);
    if (headers) c->slist_free_all(headers);
  }
};

// An early return may leave `e` half filled; its destructor frees whatever was made by then.
Status prepare(Easy& e, const std::string& url, const Headers& headers) {
  Result<const Curl*> lib = curl();
  if (!lib) return Err{lib.error()};
  e.c = *lib;
  e.handle = e.c->easy_init();
  if (!e.handle) return Err{"the HTTP library did not start"};
  CURL* h = e.handle;
  for (const std::string& line : headers) {
    // A failed append returns null and leaves the old list intact, so e.headers is overwritten
    // only after the check and can still be freed.
    curl_slist* next = e.c->slist_append(e.headers, line.c_str());
    if (!next) return Err{"the HTTP library did not start"};
    e.headers = next;
  }
  e.c->easy_setopt(h, CURLOPT_URL, url.c_str());
  e.c->easy_setopt(h, CURLOPT_HTTPHEADER, e.headers);
  e.c->easy_setopt(h, CURLOPT_ERRORBUFFER, e.error);
  // A status of 400 or above ends the transfer with CURLE_HTTP_RETURNED_ERROR, which failure()
  // words as, say, "HTTP 404".
  e.c->easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its timeouts, which would disturb other threads of the
  // process.
  e.c->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  e.c->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Release hosts redirect to their storage; only ever to https. libcurl
  // drops our Authorization header when a redirect leaves the first host.
  e.c->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  e.c->easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  e.c->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  e.c->easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  e.c->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  e.c->easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  e.c->easy_setopt(h, CURLOPT_USERAGENT, "plumeo/" PLUMEO_VERSION);
  return {};
}

Err failure(const Easy& e, CURLcode code) {
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    e.c->easy_getinfo(e.handle, CURLINFO_RESPONSE_CODE, &status);
    return Err{"HTTP " + std::to_string(status)};
  }
  // The buffer can be empty even after a failure; the general text for the code then stands in.
  return Err{e.error[0] ? std::string(e.error) : std::string(e.c->easy_strerror(code))};
}

struct TextSink {
  std::string body;
  size_t max;
  bool too_long = false;
};

// libcurl passes 1 as the second argument, so `n` alone is the byte count. Returning anything
// other than `n` aborts the transfer.
size_t write_text(char* data, size_t, size_t n, void* user) {
  auto& sink = *static_cast<TextSink*>(user);
  // A piece that would pass the limit is refused whole: with max 100 and 95 bytes held, 5 more fit
  // and 6 end the transfer.
  if (sink.body.size() + n > sink.max) {
    sink.too_long = true;
    return 0;
  }
  sink.body.append(data, n);
  return n;
}

struct FileSink {
  const Curl* c;
  CURL* handle;
  int fd;
  const Progress& progress;
  uint64_t received = 0;
};

// One write may take only part of the piece, so the loop resumes at data + done; progress is
// reported once the whole piece is written.
size_t write_file(char* data, size_t, size_t n, void* user) {
  auto& sink = *static_cast<FileSink*>(user);
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::write(sink.fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return 0;  // libcurl ends the transfer with a write error
    done += static_cast<size_t>(w);
  }
  sink.received += n;
  // Stays -1 when the answer announces no length, and the callback then gets nullopt as the size.
  curl_off_t size = -1;
  sink.c->easy_getinfo(sink.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  if (sink.progress)
    sink.progress(sink.received, size >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(size)) : std::nullopt);
  return n;
}

constexpr size_t kMaxErrorBody = 16 * 1024;

struct StreamSink {
  const Curl* c;
  CURL* handle;
  const Piece& on_piece;
  const std::function<bool()>& keep_going;
  std::chrono::seconds stall;
  // Starts with the sink, before any byte arrives, so connecting and waiting for the first answer
  // count as silence too.
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
  StreamEnd end;
};

size_t write_stream(char* data, size_t, size_t n, void* user) {
  auto& sink = *static_cast<StreamSink*>(user);
  sink.last_byte = std::chrono::steady_clock::now();
  // The headers have arrived by the first body byte, so the status can already decide where the
  // body goes.
  if (sink.end.status == 0) sink.c->easy_getinfo(sink.handle, CURLINFO_RESPONSE_CODE, &sink.end.status);
  if (sink.end.status >= 400) {
    // Keeps only what still fits: with 16,000 of 16,384 bytes held, a piece of 1,000 adds 384.
    // Returning `n` regardless lets the transfer finish normally.
    sink.end.body.append(data, std::min(n, kMaxErrorBody - std::min(kMaxErrorBody, sink.end.body.size())));
    return n;
  }
  if (!sink.on_piece(std::string_view(data, n))) {
    sink.end.stopped = true;
    return 0;
  }
  return n;
}

// libcurl calls this even while no data flows, which is what lets silence be noticed; a nonzero
// return aborts the transfer.
int stream_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& sink = *static_cast<StreamSink*>(user);
  // Silence is measured from the last byte, not as libcurl's average speed,
  // which lets a stream that sent a little go quiet for several times as long.
  if (std::chrono::steady_clock::now() - sink.last_byte > sink.stall) {
    sink.end.timed_out = true;
    return 1;
  }
  if (sink.keep_going()) return 0;
  sink.end.stopped = true;
  return 1;
}

}  // namespace

StreamEnd post_stream(const std::string& url, const Headers& headers, const std::string& body,
                              const Piece& on_piece, const std::function<bool()>& keep_going,
                              const StreamLimits& limits) {
  Easy e;
  if (Status ready = prepare(e, url, headers); !ready) {
    StreamEnd end;
    end.error = ready.error();
    return end;
  }
  CURL* h = e.handle;
  StreamSink sink{e.c, h, on_piece, keep_going, std::chrono::seconds(limits.stall_seconds),
                  std::chrono::steady_clock::now(), {}};
  e.c->easy_setopt(h, CURLOPT_FAILONERROR, 0L);  // the service's own words are in the body
  e.c->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Plain http goes only to this machine: never through a proxy, which would see the key.
  if (url.starts_with("http://")) e.c->easy_setopt(h, CURLOPT_NOPROXY, "*");
  // Makes the request a POST. libcurl keeps only the pointer, so `body` must stay unchanged until
  // easy_perform returns.
  e.c->easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  // With an explicit size, a zero byte inside the body does not cut it short.
  e.c->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  e.c->easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
  e.c->easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 0L);  // the progress callback measures silence
  e.c->easy_setopt(h, CURLOPT_TIMEOUT, limits.total_seconds);
  e.c->easy_setopt(h, CURLOPT_WRITEFUNCTION, write_stream);
  e.c->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  e.c->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, stream_progress);
  e.c->easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
  // Without this libcurl never calls stream_progress, and neither the stall limit nor keep_going
  // would work.
  e.c->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  const CURLcode code = e.c->easy_perform(h);
  // An answer without a body never reaches write_stream, so the status is read again here.
  e.c->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &sink.end.status);
  // A requested stop also comes back as a failing code; checking it first keeps it from being
  // reported as an error.
  if (sink.end.stopped || code == CURLE_OK) return std::move(sink.end);
  // The stall limit aborts through the callback and has set the flag already; the connect and
  // total limits show up only in the code.
  sink.end.timed_out = sink.end.timed_out || code == CURLE_OPERATION_TIMEDOUT;
  sink.end.error = failure(e, code).message;
  return std::move(sink.end);
}

Result<std::string> fetch_text(const std::string& url, const Headers& headers, size_t max_bytes) {
  Easy e;
  if (Status ready = prepare(e, url, headers); !ready) return Err{ready.error()};
  TextSink sink{{}, max_bytes};
  e.c->easy_setopt(e.handle, CURLOPT_WRITEFUNCTION, write_text);
  e.c->easy_setopt(e.handle, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = e.c->easy_perform(e.handle);
  // Comes before the code check, which would report the refused piece as a mere write error.
  if (sink.too_long) return Err{"the answer is longer than " + std::to_string(max_bytes) + " bytes"};
  if (code != CURLE_OK) return failure(e, code);
  return std::move(sink.body);
}

// The descriptor stays open and remains the caller's; after a failure it may hold part of the
// body.
Result<bool> download_to(const std::string& url, const Headers& headers, int fd, const Progress& progress) {
  Easy e;
  if (Status ready = prepare(e, url, headers); !ready) return Err{ready.error()};
  FileSink sink{e.c, e.handle, fd, progress};
  e.c->easy_setopt(e.handle, CURLOPT_WRITEFUNCTION, write_file);
  e.c->easy_setopt(e.handle, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = e.c->easy_perform(e.handle);
  if (code != CURLE_OK) return failure(e, code);
  return true;
}

bool may_carry_token(const std::string& url) {
  if (url.starts_with("https://")) return true;
  for (const char* local : {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:", "http://[::1]/",
                            "http://localhost:", "http://localhost/"})
    if (url.starts_with(local)) return true;
  return false;
}

bool same_origin(const std::string& a, const std::string& b) {
  // scheme://authority, lower-cased; userinfo is no part of a release address.
  const auto origin = [](const std::string& url) -> std::optional<std::string> {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    // With no path, query or fragment `end` is npos, and substr takes the whole address.
    const size_t end = url.find_first_of("/?#", scheme + 3);
    std::string o = url.substr(0, end);
    if (o.find('@') != std::string::npos || o.size() == scheme + 3) return std::nullopt;
    for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lower-casing came first, so HTTPS matches here too; HOST:443 and host then compare equal
    // under https.
    if (o.starts_with("https://") && o.ends_with(":443")) o.resize(o.size() - 4);
    return o;
  };
  const std::optional<std::string> x = origin(a), y = origin(b);
  // An address without a usable origin matches nothing, not even itself.
  return x && y && *x == *y;
}

}  // namespace plumeo::http
