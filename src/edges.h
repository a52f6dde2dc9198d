// Links and embeds between sections: "[text](vx://ID)" points at another
// section, "![text](vx://ID)" embeds it. The scan lists them as edges for the
// front end, the cycle check guards embeds, and the title refresh keeps link
// texts equal to their targets' titles before every save.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace plumeo {

// One link found on one line; start and end are the byte indexes of its "["
// and "]".
struct LinkHit {
  std::string target;
  std::optional<std::string> rel;
  size_t start = 0;
  size_t end = 0;
  bool embed = false;

  bool operator==(const LinkHit&) const = default;
};

enum class EdgeKind { Ref, Embed };

struct Edge {
  std::string from;
  std::string to;  // as written
  EdgeKind kind = EdgeKind::Ref;
  std::optional<std::string> rel;  // never set on embeds
  bool dangling = false;           // no node carries the target id

  bool operator==(const Edge&) const = default;
};

// {"from", "to", "kind": "ref"|"embed", "rel" (omitted when absent), "dangling"}.
nlohmann::ordered_json edge_json(const Edge& e);

// The links of one line whose inline code is already masked, left to right.
std::vector<LinkHit> scan_line(std::string_view line);

// The line with every inline code span blanked out; byte positions are kept.
std::string mask_inline_code(std::string_view line);

// Every link of the document: sources in pre-order, then line order, then
// left to right. Lines in fenced code or HTML blocks hold no links.
std::vector<Edge> scan(const Doc& doc);

// The titles along one cycle of embeds, first title repeated at the end
// (a node's id stands in for a missing node), or nothing.
std::optional<std::vector<std::string>> embed_cycle(const Doc& doc);

// Rewrites the text of every link to an existing target to the target's
// title, escaped. True when at least one body changed.
bool refresh_link_titles(Doc& doc);

}  // namespace plumeo
