// Facilities of the running shell that sit beside the command table, as
// commands of their own prefixed `shell_`: file dialogs, opening a URL,
// revealing a file, the window's title, full screen and zoom, the version,
// listing a folder for the in-page file chooser, and the clipboard. Decoding
// and every check of outside input happen here, the same for both shells;
// each shell supplies only the platform act.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"

namespace plumeo {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "md"
};

class ShellFacilities {
 public:
  virtual ~ShellFacilities() = default;
  // The chosen path, or null when the writer cancelled.
  virtual Result<Json> dialog_open(const std::vector<DialogFilter>& filters) = 0;
  virtual Result<Json> dialog_save(const std::vector<DialogFilter>& filters, const std::string& default_path) = 0;
  // Called only with an address that `url_may_open` accepts.
  virtual Result<Json> open_url(const std::string& url) = 0;
  // Called only with an absolute path.
  virtual Result<Json> reveal_path(const std::string& path) = 0;
  virtual Result<Json> window_title(const std::string& title) = 0;
  virtual Result<Json> window_fullscreen(bool on) = 0;
  // 1.0 is 100 %; called only within [kMinZoom, kMaxZoom].
  virtual Result<Json> zoom(double level) = 0;
  // The clipboard's plain text; "" when it holds none.
  virtual Result<Json> clipboard_text() = 0;
};

inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 5.0;

// Registers the shell_ commands and `clipboard_text` against `shell`, which
// must outlive the table.
void register_shell_commands(CommandTable& table, ShellFacilities& shell);

// Only http, https and mailto addresses are ever handed to another program.
bool url_may_open(std::string_view url);

// `shell_list_dir`: the folders and Markdown files of an absolute folder
// (hidden entries left out), folders first, each group by name:
// {"path", "parent" (null at the top), "entries": [{"name", "path", "dir"}]}.
Result<Json> list_dir(const std::string& folder);

// `shell_path_exists`: whether anything (a file, a folder, a dangling link)
// is at an absolute path, so the page can ask before a new document replaces it.
Result<Json> path_exists(const std::string& path);

}  // namespace plumeo
