#include "util/ulid.h"

#include <array>
#include <chrono>
#include <random>

namespace plumeo {
namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Value of each byte in the Crockford alphabet, either case; 0xFF elsewhere.
constexpr std::array<uint8_t, 256> make_lookup() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = 0xFF;
  for (uint8_t i = 0; i < 32; ++i) {
    const char c = kAlphabet[i];
    t[static_cast<uint8_t>(c)] = i;
    if (c >= 'A' && c <= 'Z') t[static_cast<uint8_t>(c - 'A' + 'a')] = i;
  }
  return t;
}
constexpr std::array<uint8_t, 256> kLookup = make_lookup();

struct Generator {
  std::mt19937_64 rng{std::random_device{}()};
  uint64_t last_ms = 0;
  uint16_t hi = 0;
  uint64_t lo = 0;
};

}  // namespace

std::string encode_ulid(uint64_t millis, uint16_t random_hi, uint64_t random_lo) {
  // 130 bits of output: 2 zero bits, 48 bits of time, 80 random bits.
  std::string out(kUlidLength, '0');
  unsigned __int128 v = (static_cast<unsigned __int128>(millis & 0xFFFFFFFFFFFFull) << 80) |
                        (static_cast<unsigned __int128>(random_hi) << 64) | random_lo;
  for (size_t i = kUlidLength; i-- > 0;) {
    out[i] = kAlphabet[static_cast<unsigned>(v & 31)];
    v >>= 5;
  }
  return out;
}

std::string new_ulid() {
  thread_local Generator g;
  const uint64_t now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count());
  if (now > g.last_ms) {
    g.last_ms = now;
    g.hi = static_cast<uint16_t>(g.rng());
    g.lo = g.rng();
  } else if (++g.lo == 0) {
    // Same millisecond (or a clock that went back): count up, carrying into
    // the high bits and, once all 80 overflow, into the time.
    if (++g.hi == 0) ++g.last_ms;
  }
  return encode_ulid(g.last_ms, g.hi, g.lo);
}

bool is_ulid(std::string_view text) {
  if (text.size() != kUlidLength) return false;
  for (char c : text)
    if (kLookup[static_cast<uint8_t>(c)] == 0xFF) return false;
  // The first character carries only 3 significant bits.
  return kLookup[static_cast<uint8_t>(text[0])] <= 7;
}

}  // namespace plumeo
