/*
 * Reads the arguments in one pass, then PLUMEO_TOKEN, into a ServeOptions, and gives up at the
 * first mistake with a message on standard error. A repeated --port overrides the earlier one,
 * while a second file name, or --port as the last word, ends in the usage text.
 */
#include "shell/serve/options.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "app/open_request.h"
#include "app/usage.h"
#include "util/token.h"

namespace plumeo::serve {

std::optional<ServeOptions> serve_options(int argc, char** argv, int first) {
  ServeOptions o;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--open") {
      o.open = true;
    } else if (arg == "--port" && i + 1 < argc) {
      const std::string_view n = argv[++i];
      uint16_t port = 0;
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), port);
      o.port = port;
      // Both tests are needed: "65536" is out of range, while "80a" parses as 80 but stops before
      // the end.
      if (ec != std::errc() || end != n.data() + n.size()) {
        std::cerr << "plumeo: --port takes a number from 0 to 65535\n";
        return std::nullopt;
      }
    } else if (!arg.starts_with("-") && o.open_path.empty()) {
      o.open_path = absolute_argument(arg);
    } else {
      std::cerr << help_text();
      return std::nullopt;
    }
  }
  // A variable that is set but empty counts as unset, leaving o.token as it was.
  if (const char* token = std::getenv("PLUMEO_TOKEN"); token && *token) {
    if (!token_acceptable(token)) {
      std::cerr << "plumeo: PLUMEO_TOKEN may hold only letters, digits, '-', '.', '_' and '~'\n";
      return std::nullopt;
    }
    if (std::strlen(token) < kMinTokenLength) {
      std::cerr << "plumeo: PLUMEO_TOKEN must be at least " << kMinTokenLength
                << " characters long: a short token can be guessed\n";
      return std::nullopt;
    }
    o.token = token;
  }
  return o;
}

}  // namespace plumeo::serve
