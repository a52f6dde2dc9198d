#include "store/state.h"

#include <cstdlib>
#include <filesystem>
#include <future>

#include "edges.h"
#include "store/changes.h"
#include "util/folders.h"
#include "util/utf8.h"

namespace plumeo::store {
namespace {

std::atomic<uint64_t> g_doc_epoch{0};
std::atomic<uint64_t> g_snap_rev{1};

}  // namespace

Result<OpenDoc*> require_open(std::optional<OpenDoc>& slot) {
  if (!slot) return Err{"no document open"};
  return &*slot;
}

Status check_epoch(const OpenDoc& open, std::optional<uint64_t> epoch, bool null_ok) {
  if (epoch ? *epoch != open.epoch : !null_ok) return Err{"vx:stale-document"};
  return {};
}

uint64_t next_epoch() { return ++g_doc_epoch; }
uint64_t next_rev() { return g_snap_rev.fetch_add(1); }

Json make_snapshot(const OpenDoc& open, Bodies bodies) {
  Json s;
  const uint64_t rev = next_rev();
  s["path"] = lossy_utf8(open.path);
  s["rootId"] = kRootId;
  s["epoch"] = open.epoch;
  s["rev"] = rev;
  s["dirty"] = open.dirty;
  const bool with_bodies = bodies == Bodies::all;
  if (!with_bodies) s["outlineOnly"] = true;
  // The links are scanned on the other core while the nodes are written;
  // neither changes the tree, and the link cache is the scan's alone. With
  // the links at hand, that core also finds whether embeds close a cycle
  // when nothing has found out yet for this tree (a book just opened).
  LinkCache& links = caches(open).links;
  TreeFacts& known = facts(open);
  std::optional<bool> acyclic = known.acyclic;
  std::future<std::vector<Edge>> scanned = std::async(std::launch::async, [&open, &links, &acyclic] {
    std::vector<Edge> edges = scan(open.doc, links);
    if (!acyclic) acyclic = !embed_cycle(open.doc, links);
    return edges;
  });
  Json& nodes = s["nodes"] = Json::array();
  std::vector<const Node*> outline;
  if (!with_bodies) outline.reserve(open.doc.size());
  open.doc.walk(kRootId, [&](const Node& n) {
    nodes.push_back(node_json(n, with_bodies));
    if (!with_bodies) outline.push_back(&n);
  });
  std::vector<Edge> found = scanned.get();
  known.acyclic = acyclic;
  Json& edges = s["edges"] = Json::array();
  for (const Edge& e : found) edges.push_back(edge_json(e));
  remember_sent(open, rev, std::move(outline));
  return s;
}

std::optional<std::string> role_node(const Doc& doc, NodeRole role) {
  std::optional<std::string> found;
  doc.walk(kRootId, [&](const Node& n) {
    // The walk visits the whole tree, so the guard keeps the first match from being replaced.
    if (!found && n.role == role) found = n.id;
  });
  return found;
}

bool same_path(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  const fs::path pa(a), pb(b);
  // Compares by component, so "/a//b" equals "/a/b" even when neither exists.
  if (std::equal(pa.begin(), pa.end(), pb.begin(), pb.end())) return true;
  std::error_code ea, eb;
  const fs::path ca = fs::canonical(pa, ea), cb = fs::canonical(pb, eb);
  // Resolving links needs both files on disk; if either fails, the paths count as different.
  return !ea && !eb && ca == cb;
}

Result<std::string> rescue_fallback_dir() {
  const std::optional<std::string> folder = data_folder();
  if (!folder) return Err{"cannot locate the application data directory: HOME is not set"};
  return *folder + "/rescued";
}

}  // namespace plumeo::store
