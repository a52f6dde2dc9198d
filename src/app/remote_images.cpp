/*
 * Remembers which documents may show web pictures and, for those, fetches a picture and turns it
 * into a data: address. The commands look up the open document's path and the choices file anew on
 * each call and build a RemoteImageChoices for just that call. What is shared is the file on disk,
 * guarded by choices_mu. A fetch goes through the address check, the stored choice, the size limit
 * and the type check, in that order, before bytes reach the page.
 */
#include "app/remote_images.h"

#include <openssl/evp.h>

#include <algorithm>
#include <mutex>

#include "api/config.h"
#include "store/state.h"
#include "util/args.h"
#include "util/fsio.h"
#include "util/http.h"
#include "util/log.h"

namespace plumeo {
namespace {

// A picture in an essay; a larger answer is not one.
constexpr size_t kMaxImageBytes = 16u << 20;
constexpr uint64_t kMaxChoicesBytes = 4u << 20;

// Read, change and write of the choices file are one step for this process.
std::mutex choices_mu;

// Whatever keeps the list from being read (no file, over the size bound, bad JSON, no `allowed`
// array) gives an empty array, so the answer falls to not allowed. The caller holds choices_mu.
nlohmann::json read_choices(const std::string& file) {
  std::string error;
  const std::optional<std::string> text = read_file(file, error, kMaxChoicesBytes);
  if (!text) return nlohmann::json::array();
  nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("allowed") || !parsed["allowed"].is_array())
    return nlohmann::json::array();
  return parsed["allowed"];
}

// Whole-string comparison: another spelling of the same path does not match, and an entry that is
// not a string equals no path.
bool listed(const nlohmann::json& list, const std::string& doc_path) {
  return std::any_of(list.begin(), list.end(), [&](const nlohmann::json& e) { return e == doc_path; });
}

std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 = 2 groups, so
  // 8 characters. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
  // terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool web_address(std::string_view url) {
  std::string head(url.substr(0, 8));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  return head.starts_with("http://") || head.starts_with("https://");
}

Result<std::string> open_path(store::DocState& docs) {
  return docs.locked<std::string>([](std::optional<store::OpenDoc>& slot) -> Result<std::string> {
    Result<store::OpenDoc*> open = store::require_open(slot);
    if (!open) return Err{open.error()};
    return (*open)->path;
  });
}

Result<std::string> choices_file() {
  Result<std::string> folder = api::api_config_folder();
  if (!folder) return Err{folder.error()};
  return *folder + "/remote-images.json";
}

}  // namespace

bool RemoteImageChoices::allowed(const std::string& doc_path) const {
  std::lock_guard guard(choices_mu);
  return listed(read_choices(file_), doc_path);
}

Result<bool> RemoteImageChoices::set(const std::string& doc_path, bool allow) {
  std::lock_guard guard(choices_mu);
  nlohmann::json list = read_choices(file_);
  // Already as asked: no write, and a document allowed twice is not listed twice.
  if (listed(list, doc_path) == allow) return allow;
  if (allow) {
    list.push_back(doc_path);
  } else {
    list.erase(std::remove(list.begin(), list.end(), nlohmann::json(doc_path)), list.end());
  }
  const nlohmann::json file = {{"allowed", std::move(list)}};
  if (Status saved = replace_file(file_, file.dump(2) + "\n", Links::replace); !saved)
    return Err{"cannot remember the choice for web pictures: " + saved.error()};
  return allow;
}

std::optional<std::string> sniff_image_type(std::string_view b) {
  const auto at = [&](size_t offset, std::string_view magic) {
    return b.size() >= offset + magic.size() && b.substr(offset, magic.size()) == magic;
  };
  if (at(0, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (at(0, "\xff\xd8\xff")) return "image/jpeg";
  if (at(0, "GIF87a") || at(0, "GIF89a")) return "image/gif";
  if (at(0, "RIFF") && at(8, "WEBP")) return "image/webp";
  if (at(4, "ftypavif") || at(4, "ftypavis")) return "image/avif";
  if (at(0, "BM")) return "image/bmp";
  // The length is given because a view made from this literal alone would stop at its first NUL
  // and be empty, which matches any input.
  if (at(0, std::string_view("\0\0\1\0", 4))) return "image/x-icon";
  // An SVG drawn through <img> runs no script and loads nothing further.
  const std::string_view head = b.substr(0, 1024);
  // Skips white space and the UTF-8 byte order mark. `<svg` may then stand anywhere in the first
  // 1024 bytes, since an XML declaration or a comment can come before it.
  const size_t start = head.find_first_not_of(" \t\r\n\xef\xbb\xbf");
  if (start != std::string_view::npos && head[start] == '<' && head.find("<svg") != std::string_view::npos)
    return "image/svg+xml";
  return std::nullopt;
}

void register_remote_image_commands(CommandTable& t, Services& services) {
  // The pointer is copied into the lambdas, so the DocState must outlive the table.
  store::DocState* docs = services.docs;
  // Which document is asked about is the back end's to know: the open one.
  const auto with_choices = [docs](auto&& use) -> Result<Json> {
    if (!docs) return Err{"no document open"};
    Result<std::string> path = open_path(*docs);
    if (!path) return Err{path.error()};
    Result<std::string> file = choices_file();
    if (!file) return Err{file.error()};
    RemoteImageChoices choices(*file);
    return use(choices, *path);
  };
  t.add("doc_remote_images", {}, [with_choices](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    return with_choices([](RemoteImageChoices& c, const std::string& path) -> Result<Json> { return Json(c.allowed(path)); });
  });
  t.add("doc_allow_remote_images", {"allow"}, [with_choices](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct AllowArgs");
    const bool allow = r.boolean("allow");
    if (r.failed()) return Err{r.error()};
    return with_choices([allow](RemoteImageChoices& c, const std::string& path) -> Result<Json> {
      Result<bool> done = c.set(path, allow);
      if (!done) return Err{done.error()};
      return Json(*done);
    });
  });
  t.add("doc_remote_image", {"url"}, [with_choices](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct UrlArgs");
    const std::string url = r.string("url");
    if (r.failed()) return Err{r.error()};
    if (!web_address(url)) return Err{"not a web address"};
    // The choice is checked here, not only in the page: nothing is fetched for a document that did not allow it.
    Result<Json> allowed = with_choices(
        [](RemoteImageChoices& c, const std::string& path) -> Result<Json> { return Json(c.allowed(path)); });
    // An error, such as no document open, goes back as it is; a plain false gets its own words
    // below.
    if (!allowed) return allowed;
    if (!allowed->get<bool>()) return Err{"web pictures are not allowed for this document"};
    Result<std::string> body = http::fetch_text(url, {}, kMaxImageBytes);
    if (!body) return Err{"cannot fetch the picture: " + body.error()};
    // The type in the data: address comes from the bytes, not from what the server calls them.
    const std::optional<std::string> type = sniff_image_type(*body);
    if (!type) return Err{"not a picture: " + url.substr(0, 200)};
    return Json("data:" + *type + ";base64," + base64(*body));
  });
}

}  // namespace plumeo
