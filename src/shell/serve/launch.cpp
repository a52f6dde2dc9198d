/*
 * Keeps the port between runs and passes the address to a browser by way of a short-lived private
 * page. The port file lives in the configuration folder, and trouble with it never stops the
 * start. RedirectFile writes its page, then starts a thread that deletes it on timeout or when the
 * destructor signals, so the object must live as long as the page should be readable.
 */
#include "shell/serve/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "shell/serve/token.h"
#include "util/fsio.h"
#include "util/log.h"

namespace plumeo::serve {
namespace {

constexpr const char* kPortFile = "/serve-port";

// A relative XDG_RUNTIME_DIR is ignored, as it would depend on the working directory.
std::optional<std::string> runtime_folder() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && run[0] == '/') return std::string(run) + "/plumeo";
  return config_folder();
}

// The user's own folder for the file: created private, and refused when it
// is a link or belongs to someone else.
std::optional<std::string> private_folder(std::string& error) {
  const auto fail = [&error](std::string why) {
    error = std::move(why);
    return std::optional<std::string>();
  };
  const std::optional<std::string> folder = runtime_folder();
  if (!folder) return fail("HOME is not set");
  // Only the parents are made here; the last folder is left to mkdir below, which gives it mode
  // 0700 from the start.
  if (int err = make_dirs(parent_folder(*folder))) return fail(errno_text(err));
  if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text(errno));
  struct stat st;
  // lstat does not follow a link, so a link in the folder's place fails the S_ISDIR test even when
  // it points to a folder.
  if (::lstat(folder->c_str(), &st) != 0) return fail(errno_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return fail(*folder + " is not the user's own folder");
  return folder;
}

std::string redirect_page(const std::string& url) {
  // The address holds only URL-safe characters (the token is checked), so it
  // needs no escaping inside the attributes.
  return "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
         "<meta http-equiv=\"refresh\" content=\"0;url=" + url + "\"><title>Plumeo</title>"
         "<a href=\"" + url + "\">Plumeo</a>\n";
}

}  // namespace

std::optional<std::string> config_folder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/plumeo";
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return std::nullopt;
  return std::string(home) + "/.config/plumeo";
}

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
  // "8080\n" is trimmed and gives 8080. "70000" overflows 16 bits and sets ec, "80x" stops before
  // the end, and 0 is no port to return to.
  if (ec != std::errc() || stop != end || port == 0) return std::nullopt;
  return port;
}

void remember_port(uint16_t port) {
  const std::optional<std::string> folder = config_folder();
  if (!folder) return;
  std::optional<std::string> err;
  if (int e = make_dirs(*folder)) err = errno_text(e);
  // Runs only if the folder is there, so the log shows the first error.
  if (!err) err = replace_file(*folder + kPortFile, std::to_string(port) + "\n", Links::replace);
  if (err) logger("app")->warn("cannot remember the port: {}", *err);
}

RedirectFile::RedirectFile(const std::string& url, std::chrono::milliseconds lifetime) {
  const std::optional<std::string> folder = private_folder(error_);
  if (!folder) return;
  const std::string path = *folder + "/open-" + random_token().substr(0, 16) + ".html";
  // O_EXCL makes the open fail if the name already exists, so the address is never written into a
  // file someone else prepared.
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
  // Set only after a complete write, so a non-empty path means a usable page, and before the
  // thread starts, which reads it without a lock.
  path_ = path;
  remover_ = std::thread([this, lifetime] {
    std::unique_lock lock(mu_);
    // The predicate keeps a spurious wakeup from deleting the page early.
    cv_.wait_for(lock, lifetime, [this] { return ending_; });
    ::unlink(path_.c_str());
  });
}

RedirectFile::~RedirectFile() {
  {
    std::lock_guard lock(mu_);
    ending_ = true;
  }
  cv_.notify_all();
  // Joining waits for the unlink, so the page is gone when the destructor returns. After a failed
  // constructor there is no thread to join.
  if (remover_.joinable()) remover_.join();
}

}  // namespace plumeo::serve
