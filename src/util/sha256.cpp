/*
 * Hashes bytes in memory with one call, or a descriptor's bytes chunk by chunk through an OpenSSL
 * context, and spells a digest as lower-case hex.
 */
#include "util/sha256.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace plumeo {

Digest sha256(std::string_view bytes) {
  Digest d;
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d.data());
  return d;
}

// Reading starts at the descriptor's current offset and leaves it at the end; the caller still
// owns and closes it.
std::optional<Digest> sha256_of_fd(int fd) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // A signal arrived before any byte was read, so retrying skips nothing.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n)) != 1) return std::nullopt;
  }
  Digest d;
  if (EVP_DigestFinal_ex(ctx.get(), d.data(), nullptr) != 1) return std::nullopt;
  return d;
}

std::string to_hex(const Digest& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (uint8_t b : d) {
    // High half first, zeros kept: 0x0A gives "0a".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace plumeo
