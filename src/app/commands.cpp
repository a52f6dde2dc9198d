/*
 * Keeps handlers by name and runs them, turning a failure into an error value. A request body goes
 * through parse_body, which checks its nesting before building a tree; call then hands the value
 * to a handler, and envelope shapes the result for the page.
 */
#include "app/commands.h"

#include <cstdlib>

#include "util/args.h"
#include "util/log.h"

namespace plumeo {
namespace {

// True when the brackets of `text` (outside strings) never open more than
// `max_depth` deep. One pass without recursion, run before any tree is built.
bool depth_within(std::string_view text, int max_depth) {
  // With max_depth 1, "[[1]]" fails at its second bracket, where depth becomes 2; "[1]" passes.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // An escape covers exactly one character: a quote after a backslash does not end the string,
      // so a bracket behind it still goes uncounted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

void CommandTable::add(const std::string& name, Handler handler) {
  // emplace leaves an existing entry alone and reports false, so a repeated name is caught here
  // instead of silently replacing the first handler.
  if (!handlers_.emplace(name, std::move(handler)).second) {
    logger("app")->critical("command {} registered twice", name);
    std::abort();
  }
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : handlers_) out.push_back(name);
  return out;
}

Result<Json> CommandTable::call(const std::string& name, const Json& args) const {
  const auto it = handlers_.find(name);
  if (it == handlers_.end()) return Err{"unknown command " + name};
  try {
    return it->second(args);
  } catch (const std::exception& e) {
    logger("app")->error("command {} failed: {}", name, e.what());
    return Err{std::string(e.what())};
  }
}

Result<Json> parse_body(std::string_view text, int max_depth) {
  if (!depth_within(text, max_depth))
    return Err{"the body nests deeper than " + std::to_string(max_depth) + " levels"};
  // With exceptions off, a syntax error comes back as a discarded value, which must be tested
  // before use.
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return Err{"the body is not JSON"};
  return value;
}

Json envelope(const Result<Json>& answer) {
  if (answer) return Json{{"ok", answer.value()}};
  return Json{{"err", answer.error()}};
}

Json envelope(Result<Json>&& answer) {
  if (!answer) return Json{{"err", answer.error()}};
  Json out = Json::object();
  out["ok"] = std::move(*answer);
  return out;
}

Result<Json> no_args(const Json& args, std::string_view record) {
  return ArgReader(args, record).finish(Json(nullptr));
}

}  // namespace plumeo
