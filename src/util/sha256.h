// SHA-256 digests: the document's content fingerprint and recovery digests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plumeo {

using Digest = std::array<uint8_t, 32>;

Digest sha256(std::string_view bytes);
std::string to_hex(const Digest& d);

}  // namespace plumeo
