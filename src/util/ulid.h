// ULIDs: 128-bit time-ordered identifiers written as 26 characters of
// Crockford base 32 (48 bits of milliseconds, then 80 random bits).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plumeo {

inline constexpr size_t kUlidLength = 26;

// A new ULID in upper case. Ids made by one thread within one millisecond
// increase strictly, so they never collide inside a process.
std::string new_ulid();

// The ULID for a given time and random part (the low 80 bits of `random_hi`
// (16 bits) and `random_lo` (64 bits)).
std::string encode_ulid(uint64_t millis, uint16_t random_hi, uint64_t random_lo);

// True when `text` decodes as a ULID: 26 characters of the Crockford
// alphabet in either case, with a value that fits in 128 bits.
bool is_ulid(std::string_view text);

}  // namespace plumeo
