// Which requests browser mode answers at all, checked before any route runs:
// exactly one Host header naming 127.0.0.1:PORT or localhost:PORT in any
// case (a DNS-rebinding guard); on commands and events no Origin but the
// page's own; on commands, events and assets the bearer token.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>

namespace plumeo::serve {

struct Refusal {
  int status;        // 400, 401 or 403
  std::string text;  // the plain-text answer
};

std::optional<Refusal> refuse(const httplib::Request& req, int port, const std::string& token);

// The request carries the token where its kind of request may.
bool authorized(const httplib::Request& req, const std::string& token);

}  // namespace plumeo::serve
