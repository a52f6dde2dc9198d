/*
 * Keeps the handlers by name, runs them and shapes their answers. call turns an unknown name, a
 * handler's error or an exception into one error string of bounded length, and envelope wraps the
 * result for the page. Lookups take no lock, so add must not run alongside them.
 */
#include "app/commands.h"

#include <cstdlib>

#include "util/args.h"
#include "util/log.h"

namespace plumeo {

void CommandTable::add(const std::string& name, ArgNames args, Handler handler) {
  // emplace leaves an existing entry alone and reports false, which is how a duplicate name is
  // noticed.
  if (!handlers_.emplace(name, Entry{std::move(args), std::move(handler)}).second) {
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
  if (it == handlers_.end()) return Err{"unknown command " + clipped(name)};
  // The lambda lets both the try and the catch supply `answer`, so exception messages pass the
  // length check below too.
  Result<Json> answer = [&]() -> Result<Json> {
    try {
      return it->second.handler(args);
    } catch (const std::exception& e) {
      logger("app")->error("command {} failed: {}", name, e.what());
      return Err{std::string(e.what())};
    }
  }();
  // A message that repeats a huge input would be copied into the answer and
  // the log several times over; no message a writer reads is this long.
  if (!answer && answer.error().size() > kMaxErrorBytes) return Err{clipped(answer.error(), kMaxErrorBytes)};
  return answer;
}

Json envelope(const Result<Json>& answer) {
  if (answer) return Json{{"ok", answer.value()}};
  return Json{{"err", answer.error()}};
}

// Moves the value into the object, so a large answer is not copied; `answer` is spent afterwards.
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
