// `plumeo history FILE [--at TIME] [-o OUT]`: the document as it stood after
// the last save at or before TIME (the newest without one), from the
// history kept beside it. Prints it, or writes it to OUT; never FILE itself.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace plumeo {

// Milliseconds since 1970 for TIME: a count of milliseconds,
// "YYYY-MM-DDTHH:MM[:SS]Z" in UTC, or "YYYY-MM-DD[ HH:MM[:SS]]" in local time
// (a date alone is its end: what the day left).
std::optional<int64_t> parse_history_time(std::string_view text);

// Exit code 0; 1 when there is no such version or OUT cannot be written;
// 2 for a malformed command line.
int history_main(int argc, char** argv);
int history_main(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace plumeo
