#include "shell/serve/admission.h"

#include <algorithm>
#include <cctype>

#include "util/token.h"

namespace plumeo::serve {
namespace {

using httplib::Request;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool host_allowed(const std::string& host, int port) {
  const std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

bool needs_token(const std::string& path) {
  return path.starts_with("/ipc/") || path == "/events" || path.starts_with("/asset/");
}

// Where a page of another site could reach with the browser's help.
bool origin_checked(const std::string& path) { return path.starts_with("/ipc/") || path == "/events"; }

}  // namespace

// The bearer header everywhere; the query parameter only where the page
// cannot set headers (EventSource, <img>).
bool authorized(const Request& req, const std::string& token) {
  const std::string header = req.get_header_value("Authorization");
  if (header.starts_with("Bearer ") && token_matches(std::string_view(header).substr(7), token)) return true;
  const bool query_allowed = req.method == "GET" && !req.path.starts_with("/ipc/");
  return query_allowed && req.has_param("token") && token_matches(req.get_param_value("token"), token);
}

std::optional<Refusal> refuse(const Request& req, int port, const std::string& token) {
  // Two Host headers may be read differently by a proxy and by us.
  if (req.get_header_value_count("Host") > 1) return Refusal{400, "more than one Host header"};
  const std::string host = lower(req.get_header_value("Host"));
  if (!host_allowed(host, port)) return Refusal{403, "forbidden host"};
  if (origin_checked(req.path) && req.has_header("Origin") && lower(req.get_header_value("Origin")) != "http://" + host)
    return Refusal{403, "forbidden origin"};
  if (needs_token(req.path) && !authorized(req, token)) return Refusal{401, "missing or wrong token"};
  return std::nullopt;
}

}  // namespace plumeo::serve
