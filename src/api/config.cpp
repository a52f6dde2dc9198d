/*
 * Prepares what another program needs to reach this run: a private folder, a token, and a file
 * naming the port and that token. The folder comes first, because the other two functions take its
 * path and do not create it. The token must be fetched before the file is written, since writing
 * truncates the file an earlier token is read from. Nothing is remembered between calls; the file
 * is the only state.
 */
#include "api/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>

#include "util/folders.h"
#include "util/fsio.h"
#include "util/sha256.h"

namespace plumeo::api {
namespace {

// 32 bytes at two hex digits each; a stored token shorter than this is replaced.
constexpr size_t kTokenLength = 64;

// High half of the byte first: 0xAF gives 10 and 15, so "af".
std::string hex(const unsigned char* bytes, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

std::optional<std::string> random_hex() {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<unsigned char, 32> bytes;
  size_t got = 0;
  // A read may return fewer bytes than asked, so the loop goes on from `got`. An interrupted read
  // is retried; any other error or an end of file leaves the count short, and the caller gets
  // nothing instead of a partly filled array.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got < bytes.size()) return std::nullopt;
  return hex(bytes.data(), bytes.size());
}

std::string new_token() {
  if (std::optional<std::string> t = random_hex()) return *t;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
  return to_hex(sha256(std::to_string(::getpid()) + "-" + std::to_string(ns)));
}

}  // namespace

Result<std::string> api_config_folder() {
  const std::optional<std::string> folder = config_folder();
  if (!folder) return Err{"取配置目录失败: neither XDG_CONFIG_HOME nor HOME is set"};
  if (const int e = make_dirs(*folder)) return Err{"建配置目录失败: " + errno_text(e)};
  ::chmod(folder->c_str(), 0700);
  return *folder;
}

std::string api_token(const std::string& folder) {
  std::string error;
  const std::optional<std::string> text = read_file(folder + "/api.json", error, 1 << 20);
  if (text) {
    // With exceptions off, broken JSON gives a discarded value, which is no object, so it ends in
    // a new token like a missing file does.
    const nlohmann::json old = nlohmann::json::parse(*text, nullptr, false);
    if (old.is_object() && old.contains("token") && old["token"].is_string()) {
      std::string token = old["token"].get<std::string>();
      if (token.size() >= kTokenLength) return token;
    }
  }
  return new_token();
}

Status write_api_file(const std::string& folder, uint16_t port, const std::string& token) {
  const std::string path = folder + "/api.json";
  nlohmann::ordered_json file;
  file["port"] = port;
  file["token"] = token;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Err{"写 api.json 失败: " + errno_text(errno)};
  const int e = write_all(fd, file.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  ::close(fd);
  if (e) return Err{"写 api.json 失败: " + errno_text(e)};
  // The mode passed to open counts only when the file is created; an api.json that already existed
  // with wider permissions keeps them until this call.
  if (::chmod(path.c_str(), 0600) != 0) return Err{"设置权限失败: " + errno_text(errno)};
  return {};
}

}  // namespace plumeo::api
