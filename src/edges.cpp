#include "edges.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "parse.h"
#include "util/ulid.h"

namespace plumeo {
namespace {

constexpr std::string_view kLinkOpen = "](vx://";
constexpr std::string_view kRelPrefix = "?rel=";

size_t backtick_run(std::string_view s, size_t i) {
  size_t n = 0;
  while (i + n < s.size() && s[i + n] == '`') ++n;
  return n;
}

// Start of the next run of exactly n backticks at or after `from`.
size_t find_run(std::string_view s, size_t from, size_t n) {
  for (size_t j = from; j < s.size();) {
    const size_t m = backtick_run(s, j);
    if (m == n) return j;
    j += m ? m : 1;
  }
  return std::string_view::npos;
}

// A bracket behind an odd number of backslashes is text, not syntax.
bool escaped(std::string_view s, size_t i) {
  size_t n = 0;
  while (n < i && s[i - n - 1] == '\\') ++n;
  return n % 2 == 1;
}

// The "[" that opens the link text closed by the "]" at `close`, looking
// back no further than `floor`.
std::optional<size_t> matching_open(std::string_view line, size_t close, size_t floor) {
  int depth = 1;
  for (size_t i = close; i-- > floor;) {
    const char c = line[i];
    if ((c != '[' && c != ']') || escaped(line, i)) continue;
    if (c == ']') ++depth;
    else if (--depth == 0) return i;
  }
  return std::nullopt;
}

// Calls f(node, link) for every link of the document, in scan order, taking
// each body's links from links_of(body).
template <class Links, class F>
void for_each_link(const Doc& doc, Links&& links_of, F&& f) {
  doc.walk(kRootId, [&](const Node& n) {
    if (n.body.empty()) return;
    for (const BodyLink& link : links_of(n.body)) f(n, link);
  });
}

auto uncached() {
  return [](const Text& body) { return scan_body(body.view()); };
}
auto cached(LinkCache& cache) {
  return [&cache](const Text& body) -> const std::vector<BodyLink>& { return cache.links(body); };
}

// The link text the refresh writes for a title.
std::string escape_link_text(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (char c : title) {
    if (c == '\\' || c == '[' || c == ']') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

struct Replacement {
  size_t at;
  size_t length;
  std::string text;
};

// Applies replacements (in ascending order, not overlapping) from last to first.
Text replaced(std::string_view body, const std::vector<Replacement>& reps) {
  std::string out(body);
  for (auto it = reps.rbegin(); it != reps.rend(); ++it) out.replace(it->at, it->length, it->text);
  return Text(std::move(out));
}

// Embeds between existing nodes: source → targets in scan order, and the
// sources in the order they first appear. Views point into the edges.
struct EmbedGraph {
  std::unordered_map<std::string_view, std::vector<std::string_view>> targets;
  std::vector<std::string_view> sources;
};

EmbedGraph embed_graph(const std::vector<Edge>& edges) {
  EmbedGraph g;
  for (const Edge& e : edges) {
    if (e.kind != EdgeKind::Embed || e.dangling) continue;
    auto [it, fresh] = g.targets.try_emplace(e.from);
    if (fresh) g.sources.push_back(e.from);
    it->second.push_back(e.to);
  }
  return g;
}

// Depth-first search from each source in turn; the first edge back onto the
// current path closes a cycle: the path from that node on, then the node
// again. Empty when there is none.
std::vector<std::string_view> find_cycle(const EmbedGraph& g) {
  enum class Mark { OnPath, Finished };
  std::unordered_map<std::string_view, Mark> marks;
  for (std::string_view source : g.sources) {
    if (marks.contains(source)) continue;
    std::vector<std::pair<std::string_view, size_t>> path{{source, 0}};  // (node, next target)
    marks[source] = Mark::OnPath;
    while (!path.empty()) {
      const auto found = g.targets.find(path.back().first);
      const size_t next = path.back().second++;
      if (found == g.targets.end() || next == found->second.size()) {
        marks[path.back().first] = Mark::Finished;
        path.pop_back();
        continue;
      }
      const std::string_view to = found->second[next];
      const auto mark = marks.find(to);
      if (mark == marks.end()) {
        marks[to] = Mark::OnPath;
        path.emplace_back(to, 0);
      } else if (mark->second == Mark::OnPath) {
        auto it = std::find_if(path.begin(), path.end(), [&](const auto& p) { return p.first == to; });
        std::vector<std::string_view> cycle;
        for (; it != path.end(); ++it) cycle.push_back(it->first);
        cycle.push_back(to);
        return cycle;
      }
    }
  }
  return {};
}

}  // namespace

nlohmann::ordered_json edge_json(const Edge& e) {
  nlohmann::ordered_json j;
  j["from"] = e.from;
  j["to"] = e.to;
  j["kind"] = e.kind == EdgeKind::Embed ? "embed" : "ref";
  if (e.rel) j["rel"] = *e.rel;
  j["dangling"] = e.dangling;
  return j;
}

std::string mask_inline_code(std::string_view line) {
  std::string out(line);
  // Once no closing run of a length exists past a point, none exists later.
  std::vector<size_t> unmatched;
  for (size_t i = 0; i < out.size();) {
    const size_t n = backtick_run(out, i);
    if (n == 0) {
      ++i;
      continue;
    }
    const bool known = std::find(unmatched.begin(), unmatched.end(), n) != unmatched.end();
    const size_t close = known ? std::string_view::npos : find_run(out, i + n, n);
    if (close == std::string_view::npos) {
      if (!known) unmatched.push_back(n);
      i += n;
      continue;
    }
    for (size_t k = i; k < close + n; ++k)
      if (out[k] != '\n') out[k] = ' ';
    i = close + n;
  }
  return out;
}

std::vector<LinkHit> scan_line(std::string_view line) {
  std::vector<LinkHit> hits;
  size_t pos = 0;
  // A walk back that passes a "]" whose own walk found no "[" cannot find one
  // either (its depth there is higher), so later walks stop at that "]".
  size_t floor = 0;
  for (size_t k; (k = line.find(kLinkOpen, pos)) != std::string_view::npos;) {
    const size_t id_at = k + kLinkOpen.size();
    pos = id_at;
    if (line.size() - id_at < kUlidLength || !is_ulid(line.substr(id_at, kUlidLength))) continue;
    const size_t id_end = id_at + kUlidLength;
    pos = id_end;
    const size_t close = line.find(')', id_end);
    if (close == std::string_view::npos) continue;
    const std::string_view suffix = line.substr(id_end, close - id_end);
    if (!suffix.empty() && suffix[0] != '?') continue;
    const std::optional<size_t> open = matching_open(line, k, floor);
    if (!open) {
      floor = k;
      continue;
    }

    LinkHit hit{std::string(line.substr(id_at, kUlidLength)), std::nullopt, *open, k,
                *open > 0 && line[*open - 1] == '!'};
    if (suffix.starts_with(kRelPrefix) && suffix.size() > kRelPrefix.size())
      hit.rel = std::string(suffix.substr(kRelPrefix.size()));
    hits.push_back(std::move(hit));
    pos = close + 1;
  }
  return hits;
}

namespace {

Edge edge_for(const Doc& doc, const Node& n, const LinkHit& hit) {
  Edge e{n.id, hit.target, hit.embed ? EdgeKind::Embed : EdgeKind::Ref, hit.rel, !doc.get(hit.target)};
  if (hit.embed) e.rel.reset();
  return e;
}

template <class Links>
std::vector<Edge> scan_with(const Doc& doc, Links&& links_of) {
  std::vector<Edge> edges;
  for_each_link(doc, links_of,
                [&](const Node& n, const BodyLink& link) { edges.push_back(edge_for(doc, n, link.hit)); });
  return edges;
}

template <class Links>
std::vector<Edge> node_edges_with(const Doc& doc, const Node& n, Links&& links_of) {
  std::vector<Edge> edges;
  if (n.body.empty()) return edges;
  for (const BodyLink& link : links_of(n.body)) edges.push_back(edge_for(doc, n, link.hit));
  return edges;
}

std::optional<std::vector<std::string>> cycle_in(const Doc& doc, const std::vector<Edge>& edges) {
  const EmbedGraph graph = embed_graph(edges);
  const std::vector<std::string_view> cycle = find_cycle(graph);
  if (cycle.empty()) return std::nullopt;
  std::vector<std::string> titles;
  for (std::string_view id : cycle) {
    const Node* n = doc.get(id);
    titles.push_back(n ? n->title : std::string(id));
  }
  return titles;
}

// visit(f) calls f(node, link) for each link to bring up to date.
template <class Visit>
bool refresh_with(Doc& doc, Visit&& visit) {
  std::vector<std::pair<std::string, std::vector<Replacement>>> changes;
  visit([&](const Node& n, const BodyLink& link) {
    const LinkHit& hit = link.hit;
    const Node* target = doc.get(hit.target);
    if (!target) return;
    std::string wanted = escape_link_text(target->title);
    const size_t length = hit.end - hit.start - 1;
    const size_t at = link.line_at + hit.start + 1;
    if (n.body.view().substr(at, length) == wanted) return;
    if (changes.empty() || changes.back().first != n.id) changes.emplace_back(n.id, std::vector<Replacement>{});
    std::vector<Replacement>& reps = changes.back().second;
    // A link whose text holds links is found after them; its new text
    // replaces theirs, so their own replacements are dropped.
    while (!reps.empty() && reps.back().at >= at) reps.pop_back();
    reps.push_back({at, length, std::move(wanted)});
  });
  // Bodies change only after the walk, which must not see nodes replaced under it.
  for (const auto& [id, reps] : changes) {
    Node* n = doc.get_mut(id);
    n->body = replaced(n->body.view(), reps);
  }
  return !changes.empty();
}

}  // namespace

std::vector<BodyLink> scan_body(std::string_view body) {
  std::vector<BodyLink> links;
  FenceTracker tracker(/*has_front_matter=*/false);
  for_each_line(body, [&](Line l) {
    // Masking only blanks text, so a line without the marker holds no link.
    if (tracker.feed(l.content) || l.content.find(kLinkOpen) == std::string_view::npos) return;
    const size_t offset = static_cast<size_t>(l.content.data() - body.data());
    for (LinkHit& hit : scan_line(mask_inline_code(l.content))) links.push_back({offset, std::move(hit)});
  });
  return links;
}

const std::vector<BodyLink>& LinkCache::links(const Text& body) {
  auto [it, fresh] = entries_.try_emplace(body.view().data());
  Entry& e = it->second;
  if (fresh) {
    e.body = body;
    e.links = scan_body(body.view());
  }
  if (e.pass != pass_) {
    e.pass = pass_;
    ++used_;
  }
  return e.links;
}

void LinkCache::end_pass() {
  if (entries_.size() > used_ + used_ / 4 + 16)
    std::erase_if(entries_, [&](const auto& kv) { return kv.second.pass != pass_; });
  ++pass_;
  used_ = 0;
}

size_t LinkCache::footprint() const {
  size_t bytes = entries_.bucket_count() * sizeof(void*);
  for (const auto& [key, e] : entries_) {
    bytes += sizeof(key) + sizeof(Entry) + 2 * sizeof(void*) + e.links.capacity() * sizeof(BodyLink);
    for (const BodyLink& l : e.links) bytes += l.hit.target.capacity() + (l.hit.rel ? l.hit.rel->capacity() : 0);
  }
  return bytes;
}

std::vector<Edge> scan(const Doc& doc) { return scan_with(doc, uncached()); }

std::vector<Edge> scan(const Doc& doc, LinkCache& cache) {
  std::vector<Edge> edges = scan_with(doc, cached(cache));
  cache.end_pass();
  return edges;
}

std::vector<Edge> node_edges(const Doc& doc, const Node& n) { return node_edges_with(doc, n, uncached()); }

std::vector<Edge> node_edges(const Doc& doc, const Node& n, LinkCache& cache) {
  return node_edges_with(doc, n, cached(cache));
}

bool embeds_return(const Doc& doc, std::string_view id, LinkCache& cache) {
  std::vector<std::string_view> todo{id};
  std::unordered_set<std::string_view> seen;
  while (!todo.empty()) {
    const Node* n = doc.get(todo.back());
    todo.pop_back();
    if (!n || n->body.empty()) continue;
    for (const BodyLink& link : cache.links(n->body)) {
      if (!link.hit.embed) continue;
      const Node* target = doc.get(link.hit.target);
      if (!target) continue;
      if (target->id == id) return true;
      if (seen.insert(target->id).second) todo.push_back(target->id);
    }
  }
  return false;
}

std::optional<std::vector<std::string>> embed_cycle(const Doc& doc) { return cycle_in(doc, scan(doc)); }

std::optional<std::vector<std::string>> embed_cycle(const Doc& doc, LinkCache& cache) {
  return cycle_in(doc, scan(doc, cache));
}

bool refresh_link_titles(Doc& doc) {
  return refresh_with(doc, [&](auto&& f) { for_each_link(doc, uncached(), f); });
}

bool refresh_link_titles(Doc& doc, LinkCache& cache) {
  const bool changed = refresh_with(doc, [&](auto&& f) { for_each_link(doc, cached(cache), f); });
  cache.end_pass();
  return changed;
}

bool refresh_link_titles(Doc& doc, const std::vector<std::string>& ids, LinkCache& cache) {
  return refresh_with(doc, [&](auto&& f) {
    for (const std::string& id : ids)
      if (const Node* n = doc.get(id); n && !n->body.empty())
        for (const BodyLink& link : cache.links(n->body)) f(*n, link);
  });
}

}  // namespace plumeo
