/*
 * Returns the updater's settings, which are fixed when the program is compiled.
 */
#include "update/settings.h"

namespace plumeo::update {

Settings build_settings() { return {PLUMEO_RELEASE_REPO, PLUMEO_UPDATE_MANIFEST, PLUMEO_UPDATE_PUBKEY}; }

}  // namespace plumeo::update
