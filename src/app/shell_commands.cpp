/*
 * Decodes and checks what the page sends, then either passes it to the ShellFacilities object or
 * answers itself, as for the version, the folder listing and the path check. Wrong arguments are
 * refused before the shell is called, so an implementation can count on the promises in its
 * interface: an address that url_may_open accepts, an absolute path, a zoom level in range. No
 * state is kept here between calls.
 */
#include "app/shell_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "util/args.h"
#include "util/utf8.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;

// Reads the `filters` member as the dialogs take it: [{name, extensions}].
// Refusals are worded as ArgReader words its own.
std::vector<DialogFilter> read_filters(const Json& args, ArgReader& reader, std::string& refusal) {
  std::vector<DialogFilter> out;
  // A reader that has already refused the arguments ends the work here, before args.find looks
  // into them. `refusal` stays empty then, and the caller finds the error in the reader. The
  // returned filters count only when neither holds an error.
  if (reader.failed()) return out;
  const auto it = args.find("filters");
  if (it == args.end()) {
    refusal = "missing field `filters`";
    return out;
  }
  if (!it->is_array()) {
    refusal = "invalid type: " + describe_unexpected(*it) + ", expected a sequence";
    return out;
  }
  for (const Json& f : *it) {
    ArgReader fr(f, "struct DialogFilter");
    DialogFilter filter{fr.string("name"), {}};
    if (fr.failed()) {
      refusal = fr.error();
      return out;
    }
    const auto ext = f.find("extensions");
    if (ext == f.end()) {
      refusal = "missing field `extensions`";
      return out;
    }
    if (!ext->is_array()) {
      refusal = "invalid type: " + describe_unexpected(*ext) + ", expected a sequence";
      return out;
    }
    for (const Json& e : *ext) {
      if (!e.is_string()) {
        refusal = "invalid type: " + describe_unexpected(e) + ", expected a string";
        return out;
      }
      filter.extensions.push_back(e.get<std::string>());
    }
    out.push_back(std::move(filter));
  }
  return out;
}

Result<Json> dialog_command(const Json& args, ShellFacilities& shell, bool save) {
  ArgReader r(args, save ? "struct DialogSaveArgs" : "struct DialogOpenArgs");
  std::string refusal;
  const std::vector<DialogFilter> filters = read_filters(args, r, refusal);
  const std::string default_path = save ? r.path("defaultPath") : "";
  // `filters` is read first: its wrong type wins, its absence waits for the others.
  if (refusal.starts_with("invalid")) return Err{refusal};
  if (r.failed()) return Err{r.error()};
  // A save with both `filters` and `defaultPath` missing therefore reports `defaultPath`; a
  // missing `filters` is named only when the reader has no complaint.
  if (!refusal.empty()) return Err{refusal};
  return save ? shell.dialog_save(filters, default_path) : shell.dialog_open(filters);
}

Result<Json> zoom_command(const Json& args, ShellFacilities& shell) {
  ArgReader r(args, "struct ZoomArgs");
  if (r.failed()) return Err{r.error()};
  const auto it = args.find("level");
  if (it == args.end()) return Err{"missing field `level`"};
  if (!it->is_number()) return Err{"invalid type: " + describe_unexpected(*it) + ", expected f64"};
  const double level = it->get<double>();
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too;
  // 0.25 and 5 themselves pass.
  if (!(level >= kMinZoom && level <= kMaxZoom))
    return Err{"zoom level " + it->dump() + " is outside 0.25 to 5"};
  return shell.zoom(level);
}

// Looks at the first character only: nothing is resolved, and the path need not exist. Callers use
// the result for its error and go on with the path they already have.
Result<Json> absolute(const std::string& path) {
  if (path.empty() || path.front() != '/') return Err{"not an absolute path: " + path};
  return Json(path);
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

bool is_markdown(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".md" || ext == ".markdown";
}

// Paths travel as JSON text, which holds only UTF-8: a name that is not
// UTF-8 would arrive altered and open nothing, so it is listed as such.
Json entry_json(const std::string& name, const std::string& path, bool dir) {
  // The whole path is tested below, not just the name: a well-named file in a folder whose name is
  // not UTF-8 is marked as well.
  Json e{{"name", lossy_utf8(name)}, {"path", lossy_utf8(path)}, {"dir", dir}};
  if (!is_valid_utf8(path)) e["notOpenable"] = "name-not-utf8";
  return e;
}

}  // namespace

bool url_may_open(std::string_view url) {
  // `unsigned char` matters: where char is signed, bytes from 0x80 up would be negative and fall
  // under `<= ' '`, and be refused with the spaces and control characters.
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return false;
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty();
  if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.starts_with("//");
  return false;
}

Result<Json> list_dir(const std::string& folder) {
  if (Result<Json> checked = absolute(folder); !checked) return checked;
  std::error_code ec;
  // Links and `..` are resolved first, so the `path` and `parent` sent back are the real ones and
  // the page can climb from them.
  const fs::path dir = fs::canonical(folder, ec);
  if (ec) return Err{"cannot list " + folder + ": " + ec.message()};
  Json dirs = Json::array(), files = Json::array();
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) continue;
    // A separate error code: an entry whose kind cannot be read, such as a dangling link, is
    // skipped, while an error in `ec` would end the whole listing. Both kind tests follow links,
    // so a link to a folder is listed as a folder.
    std::error_code kind_ec;
    const bool is_dir = it->is_directory(kind_ec);
    if (!is_dir && !(it->is_regular_file(kind_ec) && is_markdown(it->path()))) continue;
    (is_dir ? dirs : files).push_back(entry_json(name, it->path().string(), is_dir));
  }
  // The loop also ends on an error, so a listing cut short is reported rather than returned as
  // complete. A folder that may not be read gives an empty list instead, because of
  // skip_permission_denied.
  if (ec) return Err{"cannot list " + folder + ": " + ec.message()};
  // Names compare byte by byte, so "Zeta" comes before "alpha".
  auto by_name = [](const Json& a, const Json& b) { return a["name"] < b["name"]; };
  std::sort(dirs.begin(), dirs.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  for (Json& f : files) dirs.push_back(std::move(f));
  const Json parent = dir == dir.root_path() ? Json(nullptr) : Json(dir.parent_path().string());
  return Json{{"path", dir.string()}, {"parent", parent}, {"entries", std::move(dirs)}};
}

Result<Json> path_exists(const std::string& path) {
  if (Result<Json> checked = absolute(path); !checked) return checked;
  std::error_code ec;
  // The link itself counts: a new document would be written through it.
  const fs::file_status status = fs::symlink_status(path, ec);
  // Two errors mean plainly that nothing is there: no such name, or a step of the path that is a
  // file, as in /a/note.md/x. Others, such as a folder that may not be searched, are reported, so
  // the page does not take them for a free name.
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return Err{"cannot look at " + path + ": " + ec.message()};
  return Json(fs::exists(status));
}

void register_shell_commands(CommandTable& t, ShellFacilities& shell) {
  t.add("shell_app_version", {}, [](const Json& a) -> Result<Json> {
    if (Result<Json> r = no_args(a, "struct AppVersionArgs"); !r) return r;
    return Json(PLUMEO_VERSION);
  });
  t.add("shell_dialog_open", {"filters"}, [&shell](const Json& a) { return dialog_command(a, shell, false); });
  t.add("shell_dialog_save", {"filters", "defaultPath"},
        [&shell](const Json& a) { return dialog_command(a, shell, true); });
  t.add("shell_open_url", {"url"}, [&shell](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct OpenUrlArgs");
    const std::string url = r.string("url");
    if (r.failed()) return Err{r.error()};
    if (!url_may_open(url)) return Err{"refused to open " + clipped(url) + ": only http, https and mailto addresses open"};
    return shell.open_url(url);
  });
  t.add("shell_reveal_path", {"path"}, [&shell](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct RevealPathArgs");
    const std::string path = r.path("path");
    if (r.failed()) return Err{r.error()};
    if (Result<Json> checked = absolute(path); !checked) return checked;
    return shell.reveal_path(path);
  });
  t.add("shell_window_title", {"title"}, [&shell](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct WindowTitleArgs");
    const std::string title = r.string("title");
    if (r.failed()) return Err{r.error()};
    return shell.window_title(title);
  });
  t.add("shell_window_fullscreen", {"on"}, [&shell](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct WindowFullscreenArgs");
    const bool on = r.boolean("on");
    if (r.failed()) return Err{r.error()};
    return shell.window_fullscreen(on);
  });
  t.add("shell_zoom", {"level"}, [&shell](const Json& a) { return zoom_command(a, shell); });
  t.add("shell_list_dir", {"path?"}, [](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct ListDirArgs");
    const std::optional<std::string> path = r.optional_path("path");
    if (r.failed()) return Err{r.error()};
    // An empty `path` counts as none and lists the home folder, or / when HOME is unset or empty.
    return list_dir(path && !path->empty() ? *path : home_folder());
  });
  t.add("shell_path_exists", {"path"}, [](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct PathExistsArgs");
    const std::string path = r.path("path");
    if (r.failed()) return Err{r.error()};
    return path_exists(path);
  });
  t.add("clipboard_text", {}, [&shell](const Json& a) -> Result<Json> {
    if (Result<Json> r = no_args(a, "struct ClipboardTextArgs"); !r) return r;
    return shell.clipboard_text();
  });
}

}  // namespace plumeo
