// The page's settings that matter, kept by the back end as well as in the
// page's local storage: local storage belongs to one origin (scheme, host and
// port), so a page served at another address, or the window's own scheme,
// would otherwise start without them. They live in "page-settings.json" in
// the configuration folder: an object of known "plumeo:" keys and string
// values, bounded in size, replaced whole through a staging file. A name that
// is not an ordinary file of the user's (a link, a FIFO, a device) is neither
// read nor replaced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/core.h"

namespace plumeo {

inline constexpr std::string_view kPageSettingsFile = "page-settings.json";
// Ample for the kept keys (nine recent paths, their positions, the export
// choices); what is over it is refused rather than cut.
inline constexpr size_t kPageSettingsMaxBytes = 256 * 1024;

// True for the local-storage keys kept in the file.
bool page_setting_kept(std::string_view key);

// The kept settings in `folder`: {} when the file is missing. Entries of
// unknown keys or with values other than strings are left out.
Result<Json> load_page_settings(const std::string& folder);

// Merges `values` (key → string, or null to forget it) into the file. Only
// kept keys with string or null values are taken; anything else refuses the
// whole request and leaves the file as it was. A damaged or oversized file of
// ours is replaced; one that is not an ordinary file of the user's is refused.
Result<Json> save_page_settings(const std::string& folder, const Json& values);

// `settings_load` and `settings_save {values}` on the configuration folder.
void register_page_settings_commands(CommandTable& table, Services& services);

}  // namespace plumeo
