/*
 * Answers searches, provenance queries and word targets for the open document, each from a
 * snapshot taken in one short locked step. Search works on the snapshot's tree, provenance on its
 * path, and targets on both. Target changes go through with_targets, which adds a second lock for
 * the file so that reading, changing and writing count as one step. Argument errors are reported
 * before the absence of a document.
 */
#include "app/find_commands.h"

#include "journal.h"
#include "search/count.h"
#include "stats/provenance.h"
#include "stats/targets.h"
#include "store/state.h"
#include "util/args.h"

namespace plumeo {
namespace {

// The open document's tree and path; copying shares every node.
struct DocCopy {
  Doc doc;
  std::string path;
};

// Tree and path are copied in the same locked step, so they belong to one document even if another
// is opened right afterwards. The callback's result owns its data; no pointer into the slot leaves
// the lock.
Result<DocCopy> open_copy(store::DocState& state) {
  return state.locked<DocCopy>([](std::optional<store::OpenDoc>& slot) -> Result<DocCopy> {
    Result<store::OpenDoc*> open = store::require_open(slot);
    if (!open) return Err{open.error()};
    return DocCopy{(*open)->doc, (*open)->path};
  });
}

Result<Json> doc_search(store::DocState& state, const SearchQuery& q) {
  Result<DocCopy> copy = open_copy(state);
  if (!copy) return Err{copy.error()};
  return search_json(search_doc(copy->doc, q));
}

Result<Json> doc_provenance(store::DocState& state) {
  Result<DocCopy> copy = open_copy(state);
  if (!copy) return Err{copy.error()};
  Result<Provenance> p = read_provenance(copy->path);
  if (!p) return Err{p.error()};
  return provenance_json(*p);
}

// The targets file is read, changed and written under its own lock, so two
// windows' calls never lose one another's change.
template <class F>
Result<Json> with_targets(store::DocState& state, F&& change) {
  // The snapshot comes before the file lock, so the store's lock is not held while this call waits
  // for another one's file work.
  Result<DocCopy> copy = open_copy(state);
  if (!copy) return Err{copy.error()};
  const std::optional<std::string> dir = sidecar_dir(copy->path);
  if (!dir) return Err{"document has no parent directory"};
  const auto lock = path_lock(*dir + "/targets.json");
  // guard is declared after lock and so destroyed first: the mutex is released while its handle
  // still exists.
  std::lock_guard guard(*lock);
  // Must stay inside the lock: targets read earlier could be stale, and writing them back would
  // drop another call's change.
  Result<Targets> t = read_targets(copy->path);
  if (!t) return Err{t.error()};
  Result<bool> changed = change(*t, copy->doc);
  if (!changed) return Err{changed.error()};
  // change returns true when the targets must be saved, false when the file can stay as it is; an
  // error from it leaves before any write. The answer comes from t in either case.
  if (*changed)
    if (Status err = write_targets(copy->path, *t); !err) return Err{err.error()};
  return targets_json(*t);
}

}  // namespace

Json search_json(const SearchResult& r) {
  Json matches = Json::array();
  for (const SearchMatch& m : r.matches)
    matches.push_back({{"node", m.node},
                       {"field", m.title ? "title" : "body"},
                       {"from", m.from},
                       {"to", m.to},
                       {"snippet", m.snippet},
                       {"markFrom", m.mark_from},
                       {"markTo", m.mark_to}});
  return {{"total", r.total}, {"matches", std::move(matches)}};
}

void register_find_commands(CommandTable& t, Services& services) {
  store::DocState* docs = services.docs;
  t.add("doc_search", {"query", "case?", "whole?", "grave?"}, [docs](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct SearchArgs");
    SearchQuery q;
    q.text = r.string("query");
    // A flag left out counts as false, so a bare query ignores these three options.
    q.match_case = r.optional_boolean("case").value_or(false);
    q.whole = r.optional_boolean("whole").value_or(false);
    q.grave = r.optional_boolean("grave").value_or(false);
    if (r.failed()) return Err{r.error()};
    // docs was copied at registration, so a store set in services after that is not seen here.
    if (!docs) return Err{"no document open"};
    return doc_search(*docs, q);
  });
  t.add("doc_provenance", {}, [docs](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    if (!docs) return Err{"no document open"};
    return doc_provenance(*docs);
  });
  // Also where the day starts: the first call of a day notes the main line's count.
  t.add("doc_targets", {}, [docs](const Json& a) -> Result<Json> {
    if (Result<Json> ok = no_args(a, "struct NoArgs"); !ok) return ok;
    if (!docs) return Err{"no document open"};
    return with_targets(*docs, [](Targets& t, const Doc& doc) -> Result<bool> {
      // The result of start_day decides whether with_targets writes; a call that changes nothing
      // only reads the file.
      return start_day(t, local_today(), main_line_count(doc));
    });
  });
  t.add("doc_target_set", {"node", "target?"}, [docs](const Json& a) -> Result<Json> {
    ArgReader r(a, "struct TargetArgs");
    const std::string node = r.string("node");
    const std::optional<uint64_t> target = r.optional_u64("target");
    if (r.failed()) return Err{r.error()};
    if (!docs) return Err{"no document open"};
    return with_targets(*docs, [&](Targets& t, const Doc& doc) -> Result<bool> {
      // Checked before t is touched, so an unknown node leaves the targets file unwritten.
      if (!doc.get(node)) return Err{"unknown node " + node};
      // Its result can be ignored because this callback returns true and the file is written
      // anyway.
      start_day(t, local_today(), main_line_count(doc));
      // Leaving target out is the same as sending 0.
      set_target(t, node, target.value_or(0));
      return true;
    });
  });
}

}  // namespace plumeo
