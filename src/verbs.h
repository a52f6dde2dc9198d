// Structural editing: the verbs that reshape the document tree. A verb works
// on a copy and ends by writing the tree out and reading it back, so the
// result is exactly what the file gives when it is next opened; a refused
// verb leaves the caller's tree as it was. Copies share every node and text
// the verb did not change, so keeping many results (the undo stack) is cheap.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model.h"
#include "util/result.h"

namespace plumeo {

// In the order of the kinds' table; the JSON names are kind_name's.
enum class VerbKind : uint8_t {
  Add, AddBefore, Child, Merge, Promote, Demote, Move, Wrap, Aside, Rename, Rel, Epi, Status, Delete
};

// One structural operation as the front end sends it. `title` is used by
// add, add_before, child, wrap and rename (each run of CR and LF in it
// becomes one blank: a heading holds one line); `parent` by move only.
struct Verb {
  VerbKind kind = VerbKind::Add;
  std::string node;
  std::string title;
  std::string parent;

  bool operator==(const Verb&) const = default;
};

// "add", "add_before", "child", …, "delete".
std::string_view kind_name(VerbKind k);

// Reads {"kind": …, "node": …, …}; other members are ignored. Refusals are
// the argument decoder's ("missing field `title`", "unknown variant …").
Result<Verb> read_verb(const nlohmann::ordered_json& args);

struct Applied {
  Doc doc;
  std::string focus;  // the node that should hold the focus afterwards
  bool in_place = false;  // no body changed and the tree was not re-read
};

// Performs the verb on a copy of `doc`, canonicalized with `root_title` (the
// document's file name without extension); `doc` itself never changes.
// `settled`: `doc` is canonical and in canonical order already, so a verb
// that changes one heading line alone (rename, rel, epi, status), or a move,
// may skip the re-read when what it changed provably reads back as itself.
Result<Applied> apply(const Doc& doc, const Verb& verb, std::string_view root_title, bool settled = false);

// The verbs that change nothing but one section's heading line.
bool heading_only(VerbKind kind);

// What canonicalize gives for `changed` (a canonical tree in canonical order
// whose node id got a new heading line and nothing else), found by reading
// that one line: nothing when it might not read back as itself.
std::optional<Doc> reheaded_in_place(const Doc& changed, std::string_view id, std::string_view root_title);

// What canonicalize gives for `changed`: `before` (a canonical tree in
// canonical order) with id's subtree moved to the end of a parent's children
// and its levels shifted, found by reading the moved heading lines and the
// bodies at the seams: nothing when any might read otherwise.
std::optional<Doc> moved_in_place(const Doc& before, const Doc& changed, std::string_view id,
                                  std::string_view root_title);

// Moves aside children of the smallest child level behind their siblings,
// writes the tree and reads it back without normalization. The result shares
// with `doc` every node (and body and heading text) that came back equal.
Doc canonicalize(const Doc& doc, std::string_view root_title);

// What canonicalize gives for `doc` with id's body replaced, found without
// writing the tree out: `doc` must be canonical already. A body a heading
// follows gains the line ending the writer would put before it. Nothing when
// the body might not read back as itself (a heading line in it, a block left
// open over the next heading, the root's body): the caller then
// canonicalizes the whole tree. `ordered`: the caller has found `doc`
// in_canonical_order already.
std::optional<Doc> replace_body(const Doc& doc, std::string_view id, std::string_view body, bool ordered = false);

namespace verbs {
// No aside child of its parent's smallest child level stands before a
// sibling that is not: the order canonicalize leaves in place. A re-read that
// splits a section can leave the new sections behind such a child, so the
// result of canonicalize is not always in this order itself.
bool in_canonical_order(const Doc& doc);
// n's children in that order, or nothing when they stand in it already.
std::optional<std::vector<std::string>> canonical_children(const Doc& doc, const Node& n);
}  // namespace verbs

// Adds delta to the level of every section of id's subtree (clamped to 1..6)
// and rebuilds their heading lines. The root keeps level 0.
void shift_levels(Doc& doc, std::string_view id, int delta);
// Some section of id's subtree would leave 1..6 after adding delta.
bool would_overflow(const Doc& doc, std::string_view id, int delta);
// id's subtree, id included, holds the inbox or the graveyard.
bool holds_role_node(const Doc& doc, std::string_view id);
// Where text appended to id's section belongs: follow the last child that is
// not aside down from id until there is none.
std::string subtree_tail(const Doc& doc, std::string_view id);

// (role node id, parent id) for every node carrying a role, sorted.
using RoleHomes = std::vector<std::pair<std::string, std::string>>;
RoleHomes role_homes(const Doc& doc);

}  // namespace plumeo
