// The updater's build settings (CMake cache variables PLUMEO_RELEASE_REPO,
// PLUMEO_UPDATE_MANIFEST and PLUMEO_UPDATE_PUBKEY): whose releases count,
// where the manifest is, and the only key whose packages are installed.
#pragma once

#include <string>

namespace plumeo::update {

struct Settings {
  std::string repo;      // OWNER/NAME
  std::string manifest;  // the manifest's address
  std::string pubkey;    // minisign's public key
};

Settings build_settings();

}  // namespace plumeo::update
