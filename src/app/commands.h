// The command table: every command the page may call, by name, with the
// names of its arguments. Each module registers its own commands once at
// start-up, before a shell starts; after that the table is only read, from
// any thread. A handler decodes its argument object (util/args.h) and
// answers one JSON value or one error string; the shell runs it on a worker
// thread and wraps the answer in the envelope {"ok": value} or {"err": "message"}.
// The declared names are what the page's own table is checked against.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "util/result.h"

namespace plumeo {

using Json = nlohmann::ordered_json;
using Handler = std::function<Result<Json>(const Json& args)>;
// The members of a command's argument object, as the handler reads them;
// a name ending in "?" may be left out (or sent as null).
using ArgNames = std::vector<std::string>;

class CommandTable {
 public:
  // Registering a name twice is a programming error and aborts start-up.
  void add(const std::string& name, ArgNames args, Handler handler);
  bool has(const std::string& name) const { return handlers_.contains(name); }
  std::vector<std::string> names() const;
  // The declared arguments of a registered command.
  const ArgNames& args_of(const std::string& name) const { return handlers_.at(name).args; }

  // Runs the command on the calling thread. Unknown names answer
  // "unknown command NAME"; an exception escaping a handler becomes its error.
  Result<Json> call(const std::string& name, const Json& args) const;

 private:
  struct Entry {
    ArgNames args;
    Handler handler;
  };
  std::map<std::string, Entry, std::less<>> handlers_;
};

// The longest error text a command answers; longer ones are cut.
inline constexpr size_t kMaxErrorBytes = 16 * 1024;

// {"ok": value} or {"err": "message"}.
Json envelope(const Result<Json>& answer);
// The same, taking the answer over instead of copying it.
Json envelope(Result<Json>&& answer);

// Refuses anything but an argument object; for commands that take none.
Result<Json> no_args(const Json& args, std::string_view record);

}  // namespace plumeo
