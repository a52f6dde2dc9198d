/*
 * Turns request paths into front-end files and sends them, and granted assets too, over HTTP. A
 * request path first goes through ui_file, which confines it to one folder; HTML then leaves
 * through send_page, read whole so that its nonce can be filled in, while other files stream
 * through send_file from an open descriptor. ui_dir picks the folder but returns it unresolved, so
 * a caller must resolve it before ui_file compares paths. Nothing is kept between calls except a
 * constant table of types.
 */
#include "shell/serve/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "app/assets.h"
#include "util/fsio.h"
#include "util/token.h"

namespace plumeo::serve {
namespace {

namespace fs = std::filesystem;

bool bad_segment(std::string_view seg) { return seg.empty() || seg == "." || seg == ".."; }

// The most that one provider call reads, so a download's buffer stays this small however large the
// file is.
constexpr size_t kFileChunk = 256u << 10;

void text_answer(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Owns the descriptor and closes it once. A copy would close it a second time, when the number may
// already belong to another file.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  const int fd;
};

}  // namespace

constexpr std::string_view kD2WorkerPolicy =
    "default-src 'none'; script-src 'self' blob: 'unsafe-eval' 'wasm-unsafe-eval'";

// The nonce is pasted in unescaped, so it must hold no quote or semicolon. The worker's test
// includes the slash: "/x/d2-worker.js" matches, "/x/my-d2-worker.js" gets the page's policy.
std::string page_policy(std::string_view file, std::string_view nonce) {
  if (file.ends_with("/d2-worker.js")) return std::string(kD2WorkerPolicy);
  return "default-src 'none'; script-src 'self'; style-src 'self' 'nonce-" + std::string(nonce) +
         "'; style-src-attr 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
         "connect-src 'self'; media-src 'self'; worker-src 'self'; manifest-src 'self'; base-uri 'none'; "
         "form-action 'none'; frame-src 'none'; frame-ancestors 'none'";
}

std::string with_style_nonce(std::string html, std::string_view nonce) {
  // The search resumes where the nonce was just put, so a nonce that contained the placeholder
  // would keep this loop from ending.
  for (size_t at = html.find(kNoncePlaceholder); at != std::string::npos; at = html.find(kNoncePlaceholder, at))
    html.replace(at, kNoncePlaceholder.size(), nonce);
  return html;
}

void send_page(httplib::Response& res, const std::string& path) {
  std::string error;
  std::optional<std::string> html = read_file(path, error);
  if (!html) return text_answer(res, 404, "not found");
  // A fresh nonce each time: markup that reaches the page cannot know it.
  const std::string nonce = random_token();
  res.set_header("Content-Security-Policy", page_policy(path, nonce));
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(with_style_nonce(std::move(*html), nonce), content_type(path));
}

std::string content_type(std::string_view path) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".map", "application/json"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".gif", "image/gif"}, {".webp", "image/webp"}, {".avif", "image/avif"}, {".ico", "image/x-icon"},
      {".woff", "font/woff"}, {".woff2", "font/woff2"}, {".ttf", "font/ttf"}, {".otf", "font/otf"},
      {".wasm", "application/wasm"}, {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"}, {".pdf", "application/pdf"},
  };
  std::string ext = fs::path(path).extension().string();
  // The cast matters: tolower on a negative char is undefined, and bytes of a UTF-8 name can be
  // negative.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

std::optional<std::string> ui_file(const std::string& root, std::string_view request_path) {
  if (request_path.empty() || request_path.front() != '/') return std::nullopt;
  std::string_view rel = request_path.substr(1);
  if (rel.empty()) rel = "index.html";
  if (rel.find('\0') != std::string_view::npos || rel.find('\\') != std::string_view::npos) return std::nullopt;
  for (size_t start = 0;;) {
    const size_t slash = rel.find('/', start);
    // In the last segment slash is npos, and substr clamps the huge count to the end. "/a//b" and
    // "/a/" both yield an empty segment and are refused.
    if (bad_segment(rel.substr(start, slash - start))) return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  // canonical follows symbolic links and fails when the file does not exist, so the containment
  // test below sees the real location.
  const fs::path file = fs::canonical(fs::path(root) / rel, ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  const fs::path base(root);
  // Compared component by component, not as text: with root "/srv/ui", the file "/srv/ui2/x"
  // shares the text prefix but differs at "ui2". A root ending in a slash would have an empty last
  // component and match nothing.
  if (std::mismatch(base.begin(), base.end(), file.begin(), file.end()).first != base.end()) return std::nullopt;
  return file.string();
}

std::string ui_dir() {
  if (const char* dir = std::getenv("PLUMEO_UI_DIR"); dir && *dir) return dir;
  // An installed copy carries its page beside the binary (make install, updates).
  std::error_code ec;
  const fs::path beside = fs::read_symlink("/proc/self/exe", ec).parent_path() / "ui";
  if (!ec && fs::is_regular_file(beside / "index.html", ec)) return beside.string();
  return PLUMEO_UI_DIST;
}

void send_file(const httplib::Request& req, httplib::Response& res, const std::string& path) {
  std::string error;
  const int fd = open_ordinary(path, UINT64_MAX, error);
  struct stat st;
  // The size is taken from the open descriptor, so it describes the very file that is read, even
  // if the path is replaced meanwhile.
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return text_answer(res, 404, "not found");
  }
  // The provider runs after this function has returned; its shared copy keeps the descriptor open
  // until the answer is finished or dropped.
  auto file = std::make_shared<OpenFile>(fd);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const ByteRange range = byte_range(req.get_header_value("Range"), size);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Accept-Ranges", "bytes");
  if (range.kind == ByteRange::kUnsatisfiable) {
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return text_answer(res, 416, "range not satisfiable");
  }
  if (range.kind == ByteRange::kPart) {
    res.status = 206;
    // The last position is inclusive: offset 200 and length 100 in a 1000-byte file give "bytes
    // 200-299/1000".
    res.set_header("Content-Range", "bytes " + std::to_string(range.offset) + "-" +
                                        std::to_string(range.offset + range.length - 1) + "/" + std::to_string(size));
  }
  const std::string type = content_type(path);
  // An empty file is answered directly, as a provider would have no bytes to give.
  if (range.length == 0) return res.set_content("", type.c_str());
  res.set_content_provider(
      range.length, type.c_str(), [file, start = range.offset](size_t offset, size_t length, httplib::DataSink& sink) {
        std::string chunk(std::min(length, kFileChunk), '\0');
        // The library's offset counts from the start of the range, hence the sum. A short read is
        // fine: only n bytes are written, and the next call asks for the rest.
        const ssize_t n = ::pread(file->fd, chunk.data(), chunk.size(), static_cast<off_t>(start + offset));
        // A file that shrank under us cannot give the length promised: end the connection.
        if (n <= 0) return false;
        return sink.write(chunk.data(), static_cast<size_t>(n));
      });
}

}  // namespace plumeo::serve
