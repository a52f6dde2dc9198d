/*
 * Answers one request with a status and a JSON body, working on plain strings so that no HTTP type
 * is needed. handle checks the token, cuts off the query and matches method and path exactly; mask
 * and inject then parse the body themselves. inject checks text, target, source and kind in that
 * order and acts only after all four pass, so a request refused with 400 has captured and
 * delivered nothing. The shared state is reached through ApiShared alone.
 */
#include "api/routes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "store/commands.h"
#include "util/args.h"
#include "util/json.h"
#include "util/token.h"

namespace plumeo::api {
namespace {

// The accepted spellings, all with dashes; normalize_source converts underscores and short forms
// before it looks here.
constexpr std::array<std::string_view, 6> kSources = {"dictated-self",   "typed-self", "pasted-external",
                                                       "pasted-reference", "pasted-ai",  "pasted-human"};

ApiReply error(int status, std::string message) { return {status, Json{{"error", std::move(message)}}}; }

// A string member, `fallback` when absent; nothing when present but not a string.
std::optional<std::string> string_member(const Json& body, const char* key, const char* fallback) {
  const auto it = body.find(key);
  if (it == body.end()) return fallback;
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The body as JSON; nothing when it is not JSON or nests deeper than any
// request of ours (a value is echoed in refusals, and writing it recurses).
std::optional<Json> parse(const std::string& text) {
  Result<Json> body = parse_body(text);
  if (!body) return std::nullopt;
  return std::move(*body);
}

ApiReply mask(ApiShared& shared, const std::string& text) {
  const std::optional<Json> parsed = parse(text);
  if (!parsed) return error(400, "invalid json");
  const Json& body = *parsed;
  // find runs only on an object; any other body takes the same path as a missing member. The value
  // must be a real boolean: 1 or "true" is refused.
  const auto it = body.is_object() ? body.find("masked") : body.end();
  if (it == body.end() || !it->is_boolean()) return error(400, "masked (bool) required");
  shared.events().emit("vokko-mask", Json{{"_event", "vokko-mask"}, {"masked", it->get<bool>()}});
  return {200, Json{{"ok", true}}};
}

ApiReply inject(ApiShared& shared, const std::string& text) {
  const std::optional<Json> parsed = parse(text);
  if (!parsed) return error(400, "invalid json");
  const Json& body = *parsed;
  // A body such as `[]` or `5` is treated as an object without members and is refused for its
  // missing text. `empty` is a named local because `b` may refer to it until the end.
  const Json empty = Json::object();
  const Json& b = body.is_object() ? body : empty;
  const auto t = b.find("text");
  if (t == b.end() || !t->is_string() || t->get<std::string>().empty()) return error(400, "text required");
  const auto target = b.find("target");
  // Comparing a JSON value with a string is false for other types, so a target of 5 is refused
  // without a type error.
  const bool cursor = target != b.end() && *target == "cursor";
  if (!cursor && !(target != b.end() && *target == "inbox")) return error(400, "target must be cursor or inbox");
  std::string normalized;
  const std::optional<std::string> raw = string_member(b, "source", "dictated-self");
  // string_member gives nothing only when the member exists with another type, so at() finds it.
  // Its JSON form, such as `5`, goes into the refusal.
  if (!raw) normalized = b.at("source").dump();
  const std::optional<std::string> source = raw ? normalize_source(*raw, normalized) : std::nullopt;
  if (!source) return error(400, "非法 source: " + clipped(normalized));
  const std::optional<std::string> kind = string_member(b, "kind", "idea");
  if (!kind || (*kind != "idea" && *kind != "question"))
    return error(400, "非法 kind: " + clipped(kind ? *kind : b.at("kind").dump()));
  Json payload{{"kind", *kind}, {"source", *source}, {"target", cursor ? "cursor" : "inbox"}, {"text", *t}};
  if (!cursor) {
    // A failed capture answers 409, a failed delivery to the window 503, so the sender can tell
    // the two apart.
    Result<std::string> id = store::api_capture(shared.docs(), t->get<std::string>(), *kind);
    if (!id) return error(409, id.error());
    return {200, Json{{"ok", true}, {"spark_id", *id}}};
  }
  if (const Status delivered = shared.deliver_to_window(std::move(payload)); !delivered)
    return error(503, delivered.error());
  return {200, Json{{"ok", true}}};
}

}  // namespace

// "external" becomes "pasted-external", and "pasted_ai" becomes "pasted-ai". `normalized` is set
// before the lookup, so a refusal can show what was compared. Case matters: "Pasted-AI" is
// refused.
std::optional<std::string> normalize_source(std::string source, std::string& normalized) {
  std::replace(source.begin(), source.end(), '_', '-');
  if (source == "external") source = "pasted-external";
  if (source == "reference") source = "pasted-reference";
  normalized = source;
  if (std::find(kSources.begin(), kSources.end(), source) == kSources.end()) return std::nullopt;
  return source;
}

std::optional<ApiReply> refuse_unauthorized(const std::optional<std::string>& authorization,
                                            const std::string& token) {
  // The first 7 characters are "Bearer ", matched with that exact case and one space; a missing
  // header is refused like a wrong token.
  if (authorization && authorization->starts_with("Bearer ") &&
      token_matches(std::string_view(*authorization).substr(7), token))
    return std::nullopt;
  return error(401, "unauthorized");
}

ApiReply handle(ApiShared& shared, const std::string& token, const ApiRequest& request) {
  // Must stay ahead of the routes, so that a caller without the token gets 401 for known and
  // unknown paths alike.
  if (std::optional<ApiReply> refused = refuse_unauthorized(request.authorization, token)) return *refused;
  // "/context?x=1" gives "/context"; without "?" find returns npos and the whole target is kept. A
  // known path with another method, such as GET /mask, falls through to 404.
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (request.method == "GET" && path == "/policy") return {200, Json{{"session_active", false}}};
  if (request.method == "GET" && path == "/context") return {200, shared.context()};
  if (request.method == "POST" && path == "/mask") return mask(shared, request.body);
  if (request.method == "POST" && path == "/inject") return inject(shared, request.body);
  return error(404, "not found");
}

}  // namespace plumeo::api
