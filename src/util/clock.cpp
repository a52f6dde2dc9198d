/*
 * Formats UTC timestamps with the C library; now_iso passes the system clock's whole seconds to
 * iso_from_seconds.
 */
#include "util/clock.h"

#include <chrono>
#include <ctime>

namespace plumeo {

std::string iso_from_seconds(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[32];
  // strftime returns the length without the terminator, here 20 for a four-digit year.
  const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(buf, n);
}

std::string now_iso() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return iso_from_seconds(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace plumeo
