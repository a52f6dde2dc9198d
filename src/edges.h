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
#include <unordered_map>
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

// One link of a body: the byte offset of its line in the body, and the hit.
struct BodyLink {
  size_t line_at = 0;
  LinkHit hit;

  bool operator==(const BodyLink&) const = default;
};

// The links of one body in line order, then left to right.
std::vector<BodyLink> scan_body(std::string_view body);

// The links of each body, kept by the body's text buffer: an unchanged body
// keeps its buffer from one version of the tree to the next, so a pass over
// the whole document after an edit reads only the edited bodies. The caller
// owns the cache and keeps it to one document.
class LinkCache {
 public:
  const std::vector<BodyLink>& links(const Text& body);
  // Drops the body's list: a body an edit replaced is seldom asked for again,
  // and edits between whole passes must not pile them up.
  void forget(const Text& body) { entries_.erase(body.view().data()); }
  // Ends a pass over the document: the lists of bodies the pass did not ask
  // for are dropped once they outnumber a quarter of those it did.
  void end_pass();
  size_t size() const { return entries_.size(); }
  // Bytes held beyond the bodies themselves, which the tree shares.
  size_t footprint() const;

 private:
  struct Entry {
    Text body;  // holds the buffer, so its address names no other body meanwhile
    std::vector<BodyLink> links;
    uint64_t pass = 0;
  };
  std::unordered_map<const char*, Entry> entries_;
  uint64_t pass_ = 1;
  size_t used_ = 0;
};

// Every link of the document: sources in pre-order, then line order, then
// left to right. Lines in fenced code or HTML blocks hold no links.
std::vector<Edge> scan(const Doc& doc);
std::vector<Edge> scan(const Doc& doc, LinkCache& cache);

// The edges of one node, as the scan lists them.
std::vector<Edge> node_edges(const Doc& doc, const Node& n);
std::vector<Edge> node_edges(const Doc& doc, const Node& n, LinkCache& cache);

// True when following embeds from id's embed targets leads back to id. In a
// tree whose other embeds close no cycle, that is exactly when id's do.
bool embeds_return(const Doc& doc, std::string_view id, LinkCache& cache);

// The titles along one cycle of embeds, first title repeated at the end
// (a node's id stands in for a missing node), or nothing.
std::optional<std::vector<std::string>> embed_cycle(const Doc& doc);
std::optional<std::vector<std::string>> embed_cycle(const Doc& doc, LinkCache& cache);

// Rewrites the text of every link to an existing target to the target's
// title, escaped. True when at least one body changed.
bool refresh_link_titles(Doc& doc);
bool refresh_link_titles(Doc& doc, LinkCache& cache);
// The same for the links in the listed nodes' bodies only.
bool refresh_link_titles(Doc& doc, const std::vector<std::string>& ids, LinkCache& cache);

}  // namespace plumeo
