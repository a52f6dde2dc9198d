// The update manifest: the newest release the updater may install, with
// one package and its signature per platform:
//   {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url", "signature"}}}
#pragma once

#include <string>

#include "util/result.h"

namespace plumeo::update {

// This build's entry under "platforms".
#if defined(__aarch64__)
inline constexpr const char* kPlatform = "linux-aarch64";
#else
inline constexpr const char* kPlatform = "linux-x86_64";
#endif

struct Manifest {
  std::string version;  // without leading "v"
  std::string notes, pub_date;
  std::string url, signature;  // this platform's package
};

// The error says what is missing or malformed.
Result<Manifest> read_manifest(const std::string& text);

}  // namespace plumeo::update
