/*
 * Puts the proofreading functions behind five commands, turning JSON arguments into plain vectors
 * and results back into JSON. Each command first decodes its arguments and returns the first
 * refusal, so the proof code runs only on input of the right types. The lambdas capture nothing;
 * what lasts between calls, such as the ignore list and the tables, is reached through the proof
 * functions.
 */
#include "app/proof_commands.h"

#include <limits>

#include "proof/check.h"
#include "proof/ignore.h"
#include "proof/zh.h"
#include "util/args.h"

namespace plumeo {
namespace {

// All or nothing: one element that is not a string refuses the list, and the strings before it are
// dropped.
Result<std::vector<std::string>> read_strings(const Json& list) {
  std::vector<std::string> out;
  for (const Json& v : list) {
    if (!v.is_string()) return Err{"invalid type: " + describe_unexpected(v) + ", expected a string"};
    out.push_back(v.get<std::string>());
  }
  return out;
}

Result<std::vector<proof::Segment>> read_segments(const Json& list) {
  std::vector<proof::Segment> out;
  for (const Json& v : list) {
    ArgReader r(v, "struct Segment");
    const std::optional<uint64_t> from = r.optional_u64("from");
    std::string text = r.string("text");
    if (r.failed()) return Err{r.error()};
    if (!from) return Err{"missing field `from`"};
    // The number is read as 64 bits so that too large a `from` is refused with its value; a direct
    // cast would turn 4294967296 into 0.
    if (*from > std::numeric_limits<uint32_t>::max())
      return Err{"invalid value: integer `" + std::to_string(*from) + "`, expected u32"};
    out.push_back(proof::Segment{static_cast<uint32_t>(*from), std::move(text)});
  }
  return out;
}

Json strings_json(const std::vector<std::string>& list) { return Json(list); }

}  // namespace

void register_proof_commands(CommandTable& t, Services&) {
  t.add("proof_check", {"segments", "ignore"}, [](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct CheckArgs");
    const Json* segments = r.sequence("segments");
    const Json* ignore = r.sequence("ignore");
    // `segments` and `ignore` are dereferenced below, so this check must stay between reading and
    // using them.
    if (r.failed()) return Err{r.error()};
    Result<std::vector<proof::Segment>> segs = read_segments(*segments);
    if (!segs) return Err{segs.error()};
    Result<std::vector<std::string>> keys = read_strings(*ignore);
    if (!keys) return Err{keys.error()};
    Json out = Json::array();
    for (const proof::Flag& f : proof::proof_check(*segs, *keys)) out.push_back(proof::flag_json(f));
    return out;
  });
  t.add("proof_ignore_load", {"doc"}, [](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct DocArgs");
    const std::string doc = r.path("doc");
    if (r.failed()) return Err{r.error()};
    return strings_json(proof::ignore_load(doc));
  });
  t.add("proof_ignore_add", {"doc", "keys"}, [](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct IgnoreArgs");
    const std::string doc = r.path("doc");
    const Json* keys = r.sequence("keys");
    if (r.failed()) return Err{r.error()};
    Result<std::vector<std::string>> list = read_strings(*keys);
    if (!list) return Err{list.error()};
    // The reply carries the list that ignore_add returns, not the keys that were sent.
    Result<std::vector<std::string>> added = proof::ignore_add(doc, *list);
    if (!added) return Err{added.error()};
    return strings_json(*added);
  });
  t.add("proof_reload_table", {}, [](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    proof::zh_tables().reload();
    return Json(nullptr);
  });
  // The proof panel tells the writer when English words cannot be checked.
  t.add("proof_status", {}, [](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    // `out` starts as JSON null and becomes an object at the first assignment by key.
    Json out;
    out["spell"] = proof::spell_checker().available();
    return out;
  });
}

}  // namespace plumeo
