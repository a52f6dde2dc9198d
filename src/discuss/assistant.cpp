/*
 * Reads, saves and tries the assistant's provider settings, answering in JSON. Settings handed in
 * go through parse_settings before they are saved or used, and the answers carry a key state
 * instead of the key.
 */
#include "discuss/assistant.h"

#include "discuss/bridge.h"

namespace plumeo::discuss {
namespace {

// A failed key read becomes the state itself, so the settings can still be shown and corrected.
std::string key_state(const ProviderSettings& s) {
  if (!s.openai()) return "none";
  Result<std::string> key = read_api_key(s);
  if (!key) return key.error();
  return key->empty() ? "none" : "found";
}

}  // namespace

Result<Json> assistant_settings_get() {
  Result<ProviderSettings> s = load_settings();
  if (!s) return Err{s.error()};
  return Json{{"settings", settings_json(*s)}, {"key", key_state(*s)}};
}

Result<Json> assistant_settings_set(const Json& settings) {
  Result<ProviderSettings> s = parse_settings(settings.dump());
  if (!s) return Err{s.error()};
  if (Status err = save_settings(*s); !err) return Err{err.error()};
  return Json{{"settings", settings_json(*s)}, {"key", key_state(*s)}};
}

// Tries the settings as given, without saving them.
Result<Json> assistant_test(const Json& settings) {
  Result<ProviderSettings> s = parse_settings(settings.dump());
  if (!s) return Err{s.error()};
  if (!s->openai()) return Err{"only an OpenAI-compatible service is tested here"};
  Result<std::string> key = read_api_key(*s);
  if (!key) return Err{key.error()};
  Result<std::string> reply = probe_service(*s, *key);
  if (!reply) return Err{reply.error()};
  return Json{{"reply", *reply}};
}

}  // namespace plumeo::discuss
