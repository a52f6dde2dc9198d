#include "util/token.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <cstdlib>

namespace plumeo {

std::string random_token() {
  std::array<unsigned char, 32> bytes;
  // A machine that cannot produce random bytes must not serve with a guessable token.
  if (RAND_bytes(bytes.data(), bytes.size()) != 1) std::abort();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool token_acceptable(std::string_view token) {
  if (token.empty()) return false;
  for (unsigned char c : token)
    if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
  return true;
}

bool token_matches(std::string_view given, std::string_view token) {
  // The length is no secret (the format is public); the bytes are.
  if (given.size() != token.size() || token.empty()) return false;
  return CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace plumeo
