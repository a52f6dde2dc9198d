// Change sets: what an editing command answers when the caller names the
// revision it holds ("base"). Installing one over that revision gives exactly
// the snapshot the store would otherwise send whole, so an edit's answer
// costs what the edit changed, not what the document weighs.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "edges.h"
#include "store/state.h"

namespace plumeo::store {

struct WrittenText;  // store/disk.h

// A revision the store answered with: the tree as it was sent, kept as the
// base of later change sets.
struct SentRevision {
  uint64_t rev = 0;
  Doc doc;
  // An outline sent without its bodies: its sections in the order sent
  // (held alive by `doc`), so doc_bodies can hand the bodies out in parts.
  std::vector<const Node*> outline;
};
inline constexpr size_t kSentLimit = 4;

// What is known of one version of the open tree, each fact worked out at
// most once for it: whether its sections stand in canonical order and
// whether its embeds are free of cycles.
struct TreeFacts {
  std::shared_ptr<const void> tree;  // the version described (Doc::identity)
  std::optional<bool> ordered;
  std::optional<bool> acyclic;
};

// The sections in the order the last save wrote them, and where each stands
// in it (keyed by views of the ids in `tree`, which keeps them alive): a save
// after edits that moved no section writes from it instead of walking the tree.
struct WrittenOrder {
  Doc tree;
  std::vector<const Node*> nodes;
  std::unordered_map<std::string_view, uint32_t> at;
};

struct DocCaches {
  std::deque<SentRevision> sent;  // newest last
  // Each body's links, by its text buffer: scans after an edit read only the
  // bodies it changed.
  LinkCache links;
  TreeFacts facts;
  // The tree as the last save left it, every link text up to date: the next
  // save refreshes only what changed since.
  std::optional<Doc> refreshed;
  std::optional<WrittenOrder> written;
  // What the last save wrote: the disk state compares the file with it.
  std::shared_ptr<const WrittenText> saved;
};

// The open document's caches, made on first use.
DocCaches& caches(const OpenDoc& open);
// The facts of the open tree; empty once the tree is another version than
// the one they were worked out for.
TreeFacts& facts(const OpenDoc& open);
// Records a revision as sent.
void remember_sent(const OpenDoc& open, uint64_t rev, std::vector<const Node*> outline = {});
const SentRevision* find_sent(const OpenDoc& open, uint64_t rev);

// A change set against `base` when the store still holds that revision of
// the open document, else the whole snapshot. Either way the answer carries
// its own "epoch" and "rev" and becomes a base for later calls.
//
// A change set: "path", "rootId", "epoch", "rev", "dirty" as in a snapshot;
// "base"; "nodes", the JSON of every node added or changed; "removed", the
// ids gone; "structure", true when any children list changed (the pre-order
// then follows from the children); "edgeFrom", the nodes whose outgoing edges
// changed, and "edges", all the edges of those nodes in scan order.
Json make_answer(const OpenDoc& open, std::optional<uint64_t> base);

}  // namespace plumeo::store
