// The user's folders for this application, by the XDG base directory rules:
// $XDG_CONFIG_HOME/plumeo (settings), $XDG_DATA_HOME/plumeo (data kept for
// the writer), $XDG_RUNTIME_DIR/plumeo (files that live as long as the
// session). A variable counts only when it holds an absolute path; otherwise
// the folder is under $HOME (~/.config, ~/.local/share), and there is none
// when HOME is unset or empty.
//
// These are the folders GLib's g_get_user_config_dir and g_get_user_data_dir
// name, but read at each call: GLib keeps its first answer for the life of
// the process, and a folder that moved since (a test's fixture, a failing
// data folder made on purpose) must be honoured.
#pragma once

#include <optional>
#include <string>

namespace plumeo {

std::optional<std::string> config_folder();
std::optional<std::string> data_folder();
// $XDG_RUNTIME_DIR/plumeo, else the configuration folder.
std::optional<std::string> runtime_folder();

}  // namespace plumeo
