// The verb record: its kinds and how it is read from a command's arguments.
#include <array>

#include "util/args.h"
#include "verbs.h"

namespace plumeo {
namespace {

// A name's position here is the numeric value of its VerbKind: read_verb casts the matched index
// to the enum and kind_name indexes by it, so reordering one list without the other would turn one
// verb into another.
constexpr std::array<std::string_view, 14> kKindNames = {
    "add", "add_before", "child", "merge", "promote", "demote", "move",
    "wrap", "aside", "rename", "rel", "epi", "status", "delete"};

bool takes_title(VerbKind k) {
  return k == VerbKind::Add || k == VerbKind::AddBefore || k == VerbKind::Child || k == VerbKind::Wrap ||
         k == VerbKind::Rename;
}

}  // namespace

std::string_view kind_name(VerbKind k) { return kKindNames[static_cast<size_t>(k)]; }

Result<Verb> read_verb(const nlohmann::ordered_json& args) {
  ArgReader r(args, "internally tagged enum Verb");
  const std::optional<size_t> kind = r.tag("kind", kKindNames);
  if (!kind) return Err{r.error()};
  Verb v;
  v.kind = static_cast<VerbKind>(*kind);
  v.node = r.string("node");
  // A title is asked for by the kinds in takes_title and a parent by move alone; for other kinds
  // these fields keep their defaults.
  if (takes_title(v.kind)) v.title = r.string("title");
  if (v.kind == VerbKind::Move) v.parent = r.string("parent");
  return r.finish(std::move(v));
}

}  // namespace plumeo
