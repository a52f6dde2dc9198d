// Signatures in minisign's format, checked with libsodium (Ed25519): a
// package is trusted only when its signature was made by the configured key.
// Both signature kinds minisign writes are read: "Ed" signs the file itself,
// "ED" (its default) signs the file's BLAKE2b-512 digest. The trusted comment
// is checked too, as minisign itself does.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "util/result.h"

namespace plumeo::update {

struct PublicKey {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, 32> key{};
};

// The key as minisign prints it (the base64 line), as its .pub file (with
// the "untrusted comment:" line), or as that file's text in base64.
Result<PublicKey> read_public_key(const std::string& text);

// Checks the file at `path` against `signature`: a .sig file's text, or that
// text in base64 (as update manifests carry it). The file is read in pieces;
// nothing of it is kept. An error says why it is refused.
Result<bool> verify_file(const std::string& path, const std::string& signature, const PublicKey& key);

}  // namespace plumeo::update
