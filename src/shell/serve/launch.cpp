/*
 * Keeps the port and token between runs, passes them across a restart, and writes the short-lived
 * page that opens a browser. Between runs they live in two small files, each checked again when
 * read, so a damaged one counts as missing. Across a restart they travel in environment variables
 * instead, and the port's is cleared on reading. RedirectFile writes its page in the constructor
 * and leaves the removal to a thread, which the destructor wakes and joins.
 */
#include "shell/serve/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "util/folders.h"
#include "util/fsio.h"
#include "util/log.h"
#include "util/result.h"
#include "util/token.h"

namespace plumeo::serve {
namespace {

constexpr const char* kPortFile = "/serve-port";
constexpr const char* kTokenFile = "/serve-token";
// The exact length a kept token must have; a token of another length in the file is replaced by a
// new one.
constexpr size_t kKeptTokenLength = 64;
constexpr const char* kHandedPort = "PLUMEO_SERVE_HANDED_PORT";

// The user's own folder for the file: created private, and refused when it
// is a link or belongs to someone else.
std::optional<std::string> private_folder(std::string& error) {
  const auto fail = [&error](std::string why) {
    error = std::move(why);
    return std::optional<std::string>();
  };
  const std::optional<std::string> folder = runtime_folder();
  if (!folder) return fail("HOME is not set");
  if (int err = make_dirs(parent_folder(*folder))) return fail(errno_text(err));
  // An existing folder is accepted here only for the checks below, which decide whether it may be
  // used.
  if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text(errno));
  struct stat st;
  // lstat looks at the name itself, so a link to a directory fails the S_ISDIR test instead of
  // being followed.
  if (::lstat(folder->c_str(), &st) != 0) return fail(errno_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return fail(*folder + " is not the user's own folder");
  return folder;
}

// The refresh after 0 seconds moves the browser on at once; the link is there for one that does
// not follow it.
std::string redirect_page(const std::string& url) {
  // The address holds only URL-safe characters (the token is checked), so it
  // needs no escaping inside the attributes.
  return "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
         "<meta http-equiv=\"refresh\" content=\"0;url=" + url + "\"><title>Plumeo</title>"
         "<a href=\"" + url + "\">Plumeo</a>\n";
}

}  // namespace

std::optional<uint16_t> remembered_port() {
  const std::optional<std::string> folder = config_folder();
  if (!folder) return std::nullopt;
  std::string error;
  const std::optional<std::string> text = read_file(*folder + kPortFile, error, 64);
  if (!text) return std::nullopt;
  uint16_t port = 0;
  const char* end = text->data() + text->size();
  while (end > text->data() && (end[-1] == '\n' || end[-1] == ' ')) --end;
  const auto [stop, ec] = std::from_chars(text->data(), end, port);
  // The whole text must be one number: "8080x" stops early, "70000" does not fit in 16 bits, and 0
  // would mean any free port.
  if (ec != std::errc() || stop != end || port == 0) return std::nullopt;
  return port;
}

void remember_port(uint16_t port) {
  const std::optional<std::string> folder = config_folder();
  if (!folder) return;
  std::optional<std::string> err;
  if (int e = make_dirs(*folder)) err = errno_text(e);
  else if (Status saved = replace_file(*folder + kPortFile, std::to_string(port) + "\n", Links::replace); !saved)
    err = saved.error();
  if (err) logger("app")->warn("cannot remember the port: {}", *err);
}

namespace {

// The kept token, when the file is a regular one of the user's, readable by
// no one else, holding one acceptable token of full length.
std::optional<std::string> read_kept_token(const std::string& path) {
  // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO put at this path from
  // hanging the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  // A kept file is 65 bytes, the token and a newline. The spare room lets a longer token show
  // itself: one of 70 characters fills all 66 and fails the length test.
  std::string text(kKeptTokenLength + 2, '\0');
  ssize_t n = -1;
  // Checked on the descriptor, so the file examined is the file read. Mode 0640 leaves 040 under
  // the mask and is refused, with n still -1.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
    n = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (n < 0) return std::nullopt;
  text.resize(static_cast<size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.size() != kKeptTokenLength || !token_acceptable(text)) return std::nullopt;
  return text;
}

Status keep_token(const std::string& folder, const std::string& token) {
  if (int e = make_dirs(folder)) return Err{errno_text(e)};
  ::chmod(folder.c_str(), 0700);
  // Staged under a name of our own, created private, then renamed over the old one.
  const std::string path = folder + kTokenFile, staged = path + ".new";
  ::unlink(staged.c_str());
  // O_EXCL insists on a new file, which is why a leftover from an interrupted run is unlinked
  // first.
  const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Err{errno_text(errno)};
  int err = write_all(fd, token + "\n");
  // Synced before the rename, so that a crash cannot leave the final name on a file whose contents
  // never reached the disk.
  if (!err && ::fsync(fd) != 0) err = errno;
  ::close(fd);
  if (!err && ::rename(staged.c_str(), path.c_str()) != 0) err = errno;
  // Up to the rename the old token file is untouched, so a failure costs only the staged copy.
  if (err) {
    ::unlink(staged.c_str());
    return Err{errno_text(err)};
  }
  return {};
}

}  // namespace

std::string kept_token() {
  const std::optional<std::string> folder = config_folder();
  if (folder)
    if (std::optional<std::string> kept = read_kept_token(*folder + kTokenFile)) return *kept;
  std::string token = random_token();
  // A missing folder becomes a failed Status too, so one warning covers both cases.
  const Status kept = folder ? keep_token(*folder, token) : Status(Err{"HOME is not set"});
  if (!kept) logger("app")->warn("cannot keep the token for the next run: {}", kept.error());
  return token;
}

// The next run takes the port through handed_over_port, but the token through serve_options, which
// checks it like one set by the user.
void hand_over_address(uint16_t port, const std::string& token) {
  ::setenv(kHandedPort, std::to_string(port).c_str(), 1);
  // Even a token that could not be kept reaches the next run (the process
  // is replaced in place: its environment is nobody else's to read).
  ::setenv("PLUMEO_TOKEN", token.c_str(), 1);
}

std::optional<uint16_t> handed_over_port() {
  const char* text = std::getenv(kHandedPort);
  if (!text) return std::nullopt;
  // This views the environment's own memory, so the number is parsed before the variable is unset.
  const std::string_view s(text);
  uint16_t port = 0;
  const auto [stop, ec] = std::from_chars(s.data(), s.data() + s.size(), port);
  ::unsetenv(kHandedPort);
  if (ec != std::errc() || stop != s.data() + s.size() || port == 0) return std::nullopt;
  return port;
}

RedirectFile::RedirectFile(const std::string& url, std::chrono::milliseconds lifetime) {
  const std::optional<std::string> folder = private_folder(error_);
  // error_ is already filled in. On each early return path_ stays empty and no thread is started.
  if (!folder) return;
  const std::string path = *folder + "/open-" + random_token().substr(0, 16) + ".html";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error_ = errno_text(errno);
    return;
  }
  const int err = write_all(fd, redirect_page(url));
  ::close(fd);
  if (err) {
    ::unlink(path.c_str());
    error_ = errno_text(err);
    return;
  }
  path_ = path;
  remover_ = std::thread([this, lifetime] {
    std::unique_lock lock(mu_);
    // The predicate ignores spurious wakeups and also catches an end announced before the wait
    // began.
    cv_.wait_for(lock, lifetime, [this] { return ending_; });
    ::unlink(path_.c_str());
  });
}

RedirectFile::~RedirectFile() {
  {
    // Set under the lock, so the change cannot slip in between the remover's test and its sleep
    // and be missed.
    std::lock_guard lock(mu_);
    ending_ = true;
  }
  cv_.notify_all();
  // Joined before the members go, since the thread uses them. After a failed constructor there is
  // nothing to join.
  if (remover_.joinable()) remover_.join();
}

}  // namespace plumeo::serve
