// The local API's routes, apart from HTTP: one request in, one status and
// JSON body out. Every route requires "Authorization: Bearer TOKEN".
#pragma once

#include <optional>
#include <string>

#include "api/shared.h"

namespace plumeo::api {

struct ApiRequest {
  std::string method;
  std::string target;  // the request URL; the path is what comes before "?"
  std::optional<std::string> authorization;
  std::string body;
};

struct ApiReply {
  int status;
  Json body;
};

// Only the authorization check; nothing when it passes.
std::optional<ApiReply> refuse_unauthorized(const std::optional<std::string>& authorization,
                                            const std::string& token);

ApiReply handle(ApiShared& shared, const std::string& token, const ApiRequest& request);

// The companion's `source`, normalized ("dictated_self" → "dictated-self",
// "external" → "pasted-external"); nothing when it is not one of ours.
std::optional<std::string> normalize_source(std::string source, std::string& normalized);

}  // namespace plumeo::api
