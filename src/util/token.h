// Bearer tokens for the local servers: how one is made, which one given
// from outside is acceptable, and how one is compared.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plumeo {

// 32 random bytes from the operating system, in lower-case hex.
std::string random_token();

// The shortest token accepted from outside; a made one is 64 characters.
inline constexpr size_t kMinTokenLength = 32;

// A token fixed from outside (PLUMEO_TOKEN) must be URL-safe, since it
// travels in the printed address: letters, digits, '-', '.', '_', '~'.
bool token_acceptable(std::string_view token);

// Compares in time independent of where the two differ.
bool token_matches(std::string_view given, std::string_view token);

}  // namespace plumeo
