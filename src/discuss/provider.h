// Which model service holds the discussions: the `claude` program (the
// default), or an OpenAI-compatible chat-completions endpoint, as the writer
// set it in $XDG_CONFIG_HOME/plumeo/assistant.json (0600). The key is never
// in that file: it comes from an environment variable or a 0600 file of its
// own, and only ever goes to the base URL's host.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace plumeo::discuss {

using Json = nlohmann::ordered_json;

struct ProviderSettings {
  std::string provider = "claude";  // or "openai"
  std::string base_url;
  std::map<std::string, std::string> models;  // mode → model name
  std::string api_key_env;   // the variable holding the key, or empty
  std::string api_key_file;  // the file holding the key, or empty
  long timeout_seconds = 120;  // an answer silent this long is given up (a local model may load first)

  bool openai() const { return provider == "openai"; }
  // The model for a mode: its own, else the chat model.
  std::string model_for(const std::string& mode) const;
  // Where requests go: base_url + "/chat/completions".
  std::string chat_url() const;
};

// The settings in a text, checked; the reason in one sentence when they are
// unusable (an unknown provider, plain http to another machine, …).
Result<ProviderSettings> parse_settings(std::string_view text);
Json settings_json(const ProviderSettings& s);

// The settings in force: today's behaviour (claude) when there is no file.
Result<ProviderSettings> load_settings();
// Writes assistant.json (0600, in a 0700 folder) whole; the error.
Status save_settings(const ProviderSettings& s);

// The key the settings point to; empty when they name none (a local server
// may want none). A key file must be an ordinary file of this user that no
// one else may read. The error never holds the key.
Result<std::string> read_api_key(const ProviderSettings& s);

}  // namespace plumeo::discuss
