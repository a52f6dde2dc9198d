// The API file: api.json in the configuration folder tells the companion
// application this run's port and the bearer token. The folder is the
// user's alone (0700), the file too (0600); the token survives restarts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/result.h"

namespace plumeo::api {

// The configuration folder, created if missing and narrowed to 0700.
Result<std::string> api_config_folder();
// The token of the existing api.json when it holds one of at least 64
// characters, else 32 new random bytes in lower-case hex.
std::string api_token(const std::string& folder);
// Writes api.json ({"port", "token"}, pretty, 0600); the error.
Status write_api_file(const std::string& folder, uint16_t port, const std::string& token);

}  // namespace plumeo::api
