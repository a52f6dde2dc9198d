/*
 * Keeps chosen page settings in one JSON file and serves them through a load and a save command.
 * Both go through read_existing, which sorts what it finds into missing, read, damaged or refused,
 * and the caller decides what each state means: load fails on damaged, while save starts again
 * from an empty object. The two public functions take the lock from file_lock; read_existing
 * relies on its caller holding it. The mutex orders threads of this process, not other processes.
 */
#include "app/page_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "api/config.h"
#include "util/args.h"
#include "util/fsio.h"

namespace plumeo {
namespace {

// Interface language, editor preferences, the start page's documents and where
// each was left, the export choices. Not the unsent text (it has its own
// path), not the cursor places (large, and rewritten with every move).
constexpr std::array<std::string_view, 12> kKept = {
    "plumeo:lang",       "plumeo:vim",        "plumeo:liveFix", "plumeo:zoom",
    "plumeo:paneRatio",  "plumeo:structView", "plumeo:pasteSource", "plumeo:panelScope",
    "plumeo:lastFile",   "plumeo:recent",     "plumeo:positions",   "plumeo:exportFormats",
};

constexpr std::string_view kLoadFailed = "读页面设置失败: ";
constexpr std::string_view kSaveFailed = "存页面设置失败: ";

std::string file_of(const std::string& folder) { return folder + "/" + std::string(kPageSettingsFile); }

// `values` has entries only in state read; otherwise it stays an empty object, so save can merge
// into it without asking which state it got. `why` carries the reason for damaged and refused.
struct Existing {
  enum class State { missing, read, damaged, refused } state;
  Json values = Json::object();
  std::string why;
};

Existing fail(Existing::State state, std::string why) { return {state, Json::object(), std::move(why)}; }

// The file's kept entries. O_NOFOLLOW and O_NONBLOCK: a planted link must not
// lead elsewhere and a FIFO must not wait for a writer; fstat decides the rest.
Existing read_existing(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return fail(Existing::State::missing, "");
    if (err == ELOOP) return fail(Existing::State::refused, "page-settings.json is a symbolic link, not an ordinary file");
    return fail(Existing::State::refused, errno_text(err));
  }
  struct stat st {};
  std::string why;
  // The checks look at the opened descriptor, not at the path again, so they hold for the very
  // file that is read below even if the name is changed meanwhile.
  if (::fstat(fd, &st) != 0) why = errno_text(errno);
  else if (!S_ISREG(st.st_mode)) why = "page-settings.json is not an ordinary file";
  else if (st.st_uid != ::geteuid()) why = "page-settings.json belongs to another user";
  if (!why.empty()) {
    ::close(fd);
    return fail(Existing::State::refused, why);
  }
  std::string text;
  bool over = static_cast<uint64_t>(st.st_size) > kPageSettingsMaxBytes;
  if (!over) {
    // One byte of room beyond the limit shows a file that grew after fstat: 262144 bytes read is
    // still within bounds, 262145 sets `over`.
    text.resize(kPageSettingsMaxBytes + 1);
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = errno_text(errno);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
    over = got > kPageSettingsMaxBytes;
  }
  ::close(fd);
  // A failed read is refused, not damaged: save replaces a damaged file, and must not do that to
  // one whose contents it could not see.
  if (!why.empty()) return fail(Existing::State::refused, why);
  if (over) return fail(Existing::State::damaged, "page-settings.json is over 256 KiB");
  // With exceptions off, bad JSON comes back as a discarded value, which is not an object; an
  // empty file and a top-level array end as damaged in the same way.
  const Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object()) return fail(Existing::State::damaged, "page-settings.json does not hold a JSON object");
  Existing out = fail(Existing::State::read, "");
  // Entries left out here also go from the disk at the next save that writes, since save builds
  // the new file from these values.
  for (const auto& [key, value] : parsed.items())
    if (page_setting_kept(key) && value.is_string()) out.values[key] = value;
  return out;
}

std::mutex& file_lock() {
  // Saves read, merge and replace: two pages saving at once must not lose one.
  static std::mutex mu;
  return mu;
}

}  // namespace

bool page_setting_kept(std::string_view key) {
  for (std::string_view k : kKept)
    if (k == key) return true;
  return false;
}

Result<Json> load_page_settings(const std::string& folder) {
  std::lock_guard lock(file_lock());
  Existing existing = read_existing(file_of(folder));
  if (existing.state == Existing::State::damaged || existing.state == Existing::State::refused)
    return Err{std::string(kLoadFailed) + existing.why};
  return std::move(existing.values);
}

Result<Json> save_page_settings(const std::string& folder, const Json& values) {
  if (!values.is_object()) return Err{std::string(kSaveFailed) + "invalid type: " + describe_unexpected(values) + ", expected a map"};
  for (const auto& [key, value] : values.items()) {
    if (!page_setting_kept(key)) return Err{std::string(kSaveFailed) + "unknown setting `" + clipped(key) + "`"};
    if (!value.is_string() && !value.is_null())
      return Err{std::string(kSaveFailed) + "invalid type: " + describe_unexpected(value) + ", expected a string or null"};
  }
  const std::string path = file_of(folder);
  std::lock_guard lock(file_lock());
  Existing existing = read_existing(path);
  if (existing.state == Existing::State::refused) return Err{std::string(kSaveFailed) + existing.why};
  // A kept lang and vim, merged with vim as null and zoom as "2", give lang and zoom; keys the
  // request does not name stay. Erasing a key that is not there changes nothing.
  Json next = existing.values;
  for (const auto& [key, value] : values.items()) {
    if (value.is_null()) next.erase(key);
    else next[key] = value;
  }
  // An unchanged file is left alone: a page repeating what is kept costs no flush.
  if (existing.state == Existing::State::read && next == existing.values) return Json(nullptr);
  // Bytes that are not UTF-8 become replacement characters here, where a plain dump would throw.
  // The limit is then applied to the indented text with its newline, because that is the size
  // read_existing will measure next time.
  const std::string bytes = next.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  if (bytes.size() > kPageSettingsMaxBytes) return Err{std::string(kSaveFailed) + "the settings would be over 256 KiB"};
  if (Status saved = replace_file(path, bytes, Links::replace); !saved) return Err{std::string(kSaveFailed) + saved.error()};
  // A file the user made readable to others is narrowed again: it names their documents.
  ::chmod(path.c_str(), 0600);
  return Json(nullptr);
}

void register_page_settings_commands(CommandTable& t, Services&) {
  t.add("settings_load", {}, [](const Json& a) -> Result<Json> {
    if (Result<Json> r = no_args(a, "struct SettingsLoadArgs"); !r) return r;
    Result<std::string> folder = api::api_config_folder();
    if (!folder) return Err{folder.error()};
    return load_page_settings(*folder);
  });
  t.add("settings_save", {"values"}, [](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct SettingsSaveArgs");
    const Json* values = r.value("values");
    if (r.failed()) return Err{r.error()};
    Result<std::string> folder = api::api_config_folder();
    if (!folder) return Err{folder.error()};
    return save_page_settings(*folder, *values);
  });
}

}  // namespace plumeo
