// SHA-256 digests: the document's content fingerprint and recovery digests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plumeo {

using Digest = std::array<uint8_t, 32>;

Digest sha256(std::string_view bytes);
// The digest of a file's bytes, read through a small buffer; nothing when it
// cannot be read to the end.
std::optional<Digest> sha256_of_fd(int fd);
std::string to_hex(const Digest& d);

}  // namespace plumeo
