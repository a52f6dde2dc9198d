/*
 * Reads, checks and writes the assistant's settings, and fetches the API key they point to.
 * load_settings hands the file's text to parse_settings, which returns settings fit for use or a
 * sentence of refusal; save_settings goes the other way through settings_json. The key stays off
 * this path: the settings carry only the name of a variable or file, and read_api_key looks it up
 * when called.
 */
#include "discuss/provider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/folders.h"
#include "util/fsio.h"
#include "util/http.h"

namespace plumeo::discuss {
namespace {

constexpr const char* kFile = "assistant.json";
constexpr size_t kMaxKeyBytes = 4096;
constexpr size_t kMaxSettingsBytes = 64 * 1024;
// The mode names kept on load and on save. A model under another key is dropped without an error,
// so a new mode has to be added here before it can have its own model.
constexpr const char* kModes[] = {"chat", "research", "reverse-outline", "audit"};

// Absent and null both read as empty. A value of another type throws, and parse_settings turns
// that into its error, so calls belong inside its try block.
std::string text_at(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  if (!it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" must be a string");
  return it->get<std::string>();
}

// A name without a leading slash is taken from the configuration folder. No tilde is expanded:
// "~/key" becomes a path under that folder.
std::optional<std::string> key_file_path(const ProviderSettings& s) {
  if (s.api_key_file.starts_with("/")) return s.api_key_file;
  const std::optional<std::string> folder = config_folder();
  if (!folder) return std::nullopt;
  return *folder + "/" + s.api_key_file;
}

// A key goes into one header line: no byte may end or bend that line.
bool fits_a_header(std::string_view key) {
  // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and be
  // refused as below 0x21.
  for (const char c : key)
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return false;
  return !key.empty();
}

std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t at = 0;
  while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
  return s.substr(at);
}

}  // namespace

// An empty entry counts as none: with chat set to "a" and audit set to "", audit gets "a". Without
// a chat entry either, the result is empty, which parse_settings uses to refuse an openai
// provider.
std::string ProviderSettings::model_for(const std::string& mode) const {
  if (auto it = models.find(mode); it != models.end() && !it->second.empty()) return it->second;
  auto chat = models.find("chat");
  return chat == models.end() ? "" : chat->second;
}

std::string ProviderSettings::chat_url() const {
  std::string base = base_url;
  while (base.ends_with("/")) base.pop_back();
  return base + "/chat/completions";
}

Result<ProviderSettings> parse_settings(std::string_view text) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::exception&) {
    return Err{"the assistant settings are not valid JSON"};
  }
  if (!j.is_object()) return Err{"the assistant settings must be a JSON object"};
  ProviderSettings s;
  try {
    s.provider = text_at(j, "provider");
    if (s.provider.empty()) s.provider = "claude";
    s.base_url = text_at(j, "base_url");
    s.api_key_env = text_at(j, "api_key_env");
    s.api_key_file = text_at(j, "api_key_file");
    if (const auto m = j.find("models"); m != j.end() && !m->is_null()) {
      if (!m->is_object()) return Err{"\"models\" must map each mode to a model name"};
      for (const char* mode : kModes)
        if (std::string name = text_at(*m, mode); !name.empty()) s.models[mode] = std::move(name);
    }
    if (const auto t = j.find("timeout_seconds"); t != j.end() && !t->is_null()) {
      // The type test comes first because get on a string would throw a JSON exception, which the
      // handler below does not catch. 30.0 is a float and is refused, as are 0 and 3601.
      if (!t->is_number_integer() || t->get<long>() < 1 || t->get<long>() > 3600)
        return Err{"\"timeout_seconds\" must be a whole number of seconds from 1 to 3600"};
      s.timeout_seconds = t->get<long>();
    }
  } catch (const std::invalid_argument& e) {
    return Err{e.what()};
  }
  if (s.provider != "claude" && s.provider != "openai")
    return Err{"unknown assistant provider \"" + s.provider + "\" (claude or openai)"};
  if (!s.openai()) return s;
  if (s.base_url.empty()) return Err{"an OpenAI-compatible provider needs a base URL"};
  if (!s.base_url.starts_with("https://") && !s.base_url.starts_with("http://"))
    return Err{"the base URL must start with https://"};
  if (!http::may_carry_token(s.base_url))
    return Err{"the base URL must use https (plain http only to this machine)"};
  // chat_url appends its path to the end of this text, so after "?x=1" or "#top" the path would
  // become part of the query or fragment.
  if (s.base_url.find('@') != std::string::npos || s.base_url.find_first_of(" ?#") != std::string::npos)
    return Err{"the base URL must be a plain address, without a user name, query or fragment"};
  if (s.model_for("chat").empty()) return Err{"an OpenAI-compatible provider needs a model for chat"};
  if (!s.api_key_env.empty() && !s.api_key_file.empty())
    return Err{"name the key's environment variable or its file, not both"};
  return s;
}

Json settings_json(const ProviderSettings& s) {
  Json models = Json::object();
  for (const char* mode : kModes)
    if (auto it = s.models.find(mode); it != s.models.end()) models[mode] = it->second;
  Json j = {{"provider", s.provider}, {"base_url", s.base_url}, {"models", models}};
  j["timeout_seconds"] = s.timeout_seconds;
  if (!s.api_key_env.empty()) j["api_key_env"] = s.api_key_env;
  if (!s.api_key_file.empty()) j["api_key_file"] = s.api_key_file;
  return j;
}

Result<ProviderSettings> load_settings() {
  const std::optional<std::string> folder = config_folder();
  // Without a configuration folder there is no file to find.
  if (!folder) return ProviderSettings{};
  const std::string path = *folder + "/" + kFile;
  std::string error;
  // A link is followed: the file holds no secret, and dotfile managers link it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file, or a link to nowhere, gives the defaults. Another failure is reported,
    // so a configured openai provider does not silently turn into claude.
    if (errno == ENOENT) return ProviderSettings{};
    return Err{"cannot read the assistant settings: " + errno_text(errno)};
  }
  ::close(fd);
  std::optional<std::string> text = read_text_file(path, error);
  if (!text) return Err{"cannot read the assistant settings: " + error};
  if (text->size() > kMaxSettingsBytes) return Err{"the assistant settings file is too large"};
  return parse_settings(*text);
}

Status save_settings(const ProviderSettings& s) {
  const std::optional<std::string> found = config_folder();
  if (!found) return Err{"cannot save the assistant settings: HOME is not set"};
  const std::string& folder = *found;
  if (const int err = make_dirs(folder)) return Err{"cannot create " + folder + ": " + errno_text(err)};
  ::chmod(folder.c_str(), 0700);
  const std::string path = folder + "/" + kFile;
  // Created 0600 first: the staged replacement takes the target's mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A failed open is no error in itself: on a second save the file exists and O_EXCL gives EEXIST.
  // Whether the save worked is decided by replace_file.
  if (fd >= 0) ::close(fd);
  if (Status saved = replace_file(path, settings_json(s).dump(2) + "\n", Links::replace); !saved)
    return Err{"cannot save the assistant settings: " + saved.error()};
  ::chmod(path.c_str(), 0600);
  return {};
}

Result<std::string> read_api_key(const ProviderSettings& s) {
  if (!s.api_key_env.empty()) {
    const char* value = std::getenv(s.api_key_env.c_str());
    if (!value || !*value) return Err{"the environment variable " + s.api_key_env + " that should hold the API key is not set"};
    std::string key = trimmed(value);
    if (!fits_a_header(key)) return Err{"the API key in " + s.api_key_env + " holds spaces or control characters"};
    return key;
  }
  if (s.api_key_file.empty()) return std::string();
  const std::optional<std::string> found = key_file_path(s);
  if (!found) return Err{"cannot read the API key file " + s.api_key_file + ": HOME is not set"};
  const std::string& path = *found;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Err{"cannot read the API key file " + path + ": " + errno_text(errno)};
  // The checks use the open descriptor and not the path, so they describe the very file that is
  // read, even if the name is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxKeyBytes)) {
    ::close(fd);
    return Err{"the API key file " + path + " is not a small ordinary file"};
  }
  // The mask 077 covers group and others: 0640 leaves 040 and is refused, while 0600 and 0400
  // leave 0.
  if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return Err{"the API key file " + path + " must be yours and readable by you only (mode 0600)"};
  }
  std::string key(kMaxKeyBytes, '\0');
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (got == key.size()) break;
  }
  ::close(fd);
  // Cutting to got drops the buffer's unused zero bytes, which fits_a_header would refuse;
  // trimming then lets the file end in a line feed.
  key = trimmed(key.substr(0, got));
  if (!fits_a_header(key)) return Err{"the API key file " + path + " must hold the key alone, on one line"};
  return key;
}

}  // namespace plumeo::discuss
