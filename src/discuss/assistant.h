// The commands behind the page's assistant settings: read them (with whether
// the key can be found, never the key itself), save them, and try them with
// one short question before the writer relies on them.
#pragma once

#include "discuss/provider.h"

namespace plumeo::discuss {

// {"settings", "key": "found" | "none" | why it cannot be read}
Result<Json> assistant_settings_get();
// Checks and saves; the same answer as assistant_settings_get.
Result<Json> assistant_settings_set(const Json& settings);
// {"reply"}: what the service answered, or the failure in one sentence.
Result<Json> assistant_test(const Json& settings);

}  // namespace plumeo::discuss
