// A body edit through the quick path (the body replaced in place, links read
// from the per-body cache) against the whole-document path (the tree written
// out and read back, every body scanned): random documents, random bodies
// with headings, fences, HTML blocks, links, embeds and embed cycles. Both
// must give the same tree, text, edges and errors. Likewise a verb that
// changes one heading line, read alone or with the whole document, and a
// move, read at its seams or with the whole document.
#include <gtest/gtest.h>

#include <random>

#include "edges.h"
#include "parse.h"
#include "testing.h"
#include "verbs.h"

namespace plumeo {
namespace {

using testing::tree_diff;

class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}

  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < static_cast<size_t>(percent); }

  std::string document(bool tame = true) {
    std::string text = chance(50) ? "Preface.\n" : "";
    const size_t sections = 1 + pick(10);
    int level = 1;
    for (size_t i = 0; i < sections; ++i) {
      level = std::clamp(level + static_cast<int>(pick(3)) - 1, 1, 4);
      text += std::string(static_cast<size_t>(level), '#') + " S" + std::to_string(i) +
              (chance(20) ? " <!-- vx:" + testing::id(static_cast<int>(i)) + " aside -->" : "") + "\n";
      text += body({}, tame);
    }
    return text;
  }

  // Lines that stay text, with now and then one that changes the tree or
  // hides what follows; ids are link targets (existing or not).
  std::string body(const std::vector<std::string>& ids, bool tame) {
    static const char* kText[] = {"Plain prose.", "", "中文的句子。", "- a list item", "> quoted", "Title", "===",
                                  "  indented", "`code [x](vx://01ARZ3NDEKTSV4RRFFQ69G5FAV)`"};
    static const char* kWild[] = {"```", "~~~", "<div>", "</div>", "<!--", "-->", "<pre>", "</pre>",
                                  "# New heading", "## Sub heading", "####### seven", "#no space", "    # indented code",
                                  "<?php", "?>", "<custom-tag>"};
    std::string out;
    const size_t lines = pick(6);
    for (size_t i = 0; i < lines; ++i) {
      const bool wild = !tame && chance(25);
      if (!ids.empty() && chance(30)) out += link(ids);
      else out += wild ? kWild[pick(std::size(kWild))] : kText[pick(std::size(kText))];
      out += chance(5) ? "\r\n" : "\n";
    }
    if (!tame && chance(10) && !out.empty()) out.pop_back();  // no line ending at the end
    return out;
  }

  std::string link(const std::vector<std::string>& ids) {
    const std::string& to = ids[pick(ids.size())];
    const std::string bang = chance(40) ? "!" : "";
    return "see " + bang + "[old text](vx://" + to + (chance(20) ? "?rel=but" : "") + ") here";
  }

 private:
  std::mt19937 rng_;
};

std::vector<std::string> ids_of(const Doc& doc) {
  std::vector<std::string> ids = doc.dfs(kRootId);
  ids.push_back("01ARZ3NDEKTSV4RRFFQ69G5FZZ");  // names no node
  return ids;
}

// A section whose body embeds id: embedding it back closes a cycle.
std::optional<std::string> embedder_of(const Doc& doc, const std::string& id) {
  std::optional<std::string> found;
  doc.for_each([&](const Node& n) {
    if (n.id != kRootId && n.body.view().find("](vx://" + id) != std::string_view::npos) found = n.id;
  });
  return found;
}

TEST(BodyEditPaths, QuickPathAndCacheAgreeWithTheWholeDocument) {
  size_t quick = 0, edits = 0, cycles = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    Gen g(seed);
    Doc doc = canonicalize(parse_inner(g.document(), "t", true), "t");
    LinkCache cache;
    (void)scan(doc, cache);
    for (int step = 0; step < 6; ++step) {
      const std::vector<std::string> ids = ids_of(doc);
      const std::string id = ids[g.pick(ids.size() - 1)];
      // Sometimes embed a section in one it holds: a cycle once both embed.
      std::string body = g.body(ids, false);
      if (g.chance(25))
        if (std::optional<std::string> back = embedder_of(doc, id)) body += "![back](vx://" + *back + ")\n";
      // Typing at a section's end sends a body without its last line ending.
      if (g.chance(20) && body.ends_with('\n')) body.pop_back();
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " node " + id + "\nbody:\n" +
                   body + "\ndocument:\n" + serialize(doc));
      ++edits;

      Doc edited = doc;
      edited.get_mut(id)->body = Text(body);
      const Doc whole = canonicalize(edited, "t");
      if (std::optional<Doc> in_place = replace_body(doc, id, body)) {
        ++quick;
        ASSERT_EQ(tree_diff(whole, *in_place), "");
        ASSERT_EQ(serialize(whole), serialize(*in_place));
        EXPECT_EQ(whole.rewritten, in_place->rewritten);
        EXPECT_EQ(whole.roles_repaired, in_place->roles_repaired);
        EXPECT_EQ(whole.had_bom, in_place->had_bom);
        // The store's shortcut: from a tree without cycles, one can only close through the edited body.
        if (!embed_cycle(doc)) {
          ASSERT_EQ(embeds_return(*in_place, id, cache), embed_cycle(*in_place).has_value());
        }
      }

      ASSERT_EQ(scan(whole), scan(whole, cache));
      const auto cycle = embed_cycle(whole);
      ASSERT_EQ(cycle, embed_cycle(whole, cache));
      cycles += cycle.has_value();
      Doc refreshed = whole, refreshed_cached = whole;
      ASSERT_EQ(refresh_link_titles(refreshed), refresh_link_titles(refreshed_cached, cache));
      ASSERT_EQ(serialize(refreshed), serialize(refreshed_cached));
      ASSERT_EQ(scan(refreshed), scan(refreshed_cached, cache));
      // A refused edit (a cycle) leaves the tree as it was, as the store does.
      if (!cycle) doc = refreshed;
    }
    EXPECT_LE(cache.size(), doc.size() + doc.size() / 4 + 16 + 2);
  }
  // The cases must reach both paths and the cycle refusal.
  EXPECT_GT(quick, edits / 4);
  EXPECT_LT(quick, edits);
  EXPECT_GT(cycles, 0u);
}

// A verb that changes one heading line (rename, rel, epi, status): reading
// that line alone against re-reading the whole document, tricky titles included.
// The verb through the whole re-read and, where it may, in place: both must
// agree. The result, or nothing when refused; counts the verbs done in place.
std::optional<Doc> both_paths(const Doc& doc, const Verb& verb, size_t& fast) {
  const Result<Applied> whole = apply(doc, verb, "t");
  const Result<Applied> quick = apply(doc, verb, "t", verbs::in_canonical_order(doc));
  EXPECT_EQ(bool(whole), bool(quick));
  if (!whole || !quick) {
    if (!whole && !quick) {
      EXPECT_EQ(whole.error(), quick.error());
    }
    return std::nullopt;
  }
  // Both re-read: the same steps, apart from the ids new headings draw.
  if (!quick->in_place) return whole->doc;
  ++fast;
  EXPECT_EQ(tree_diff(whole->doc, quick->doc), "");
  EXPECT_EQ(serialize(whole->doc), serialize(quick->doc));
  EXPECT_EQ(whole->doc.rewritten, quick->doc.rewritten);
  EXPECT_EQ(whole->doc.roles_repaired, quick->doc.roles_repaired);
  EXPECT_EQ(whole->focus, quick->focus);
  return whole->doc;
}

TEST(HeadingEditPaths, ReadingTheLineAloneAgreesWithTheWholeDocument) {
  static const char* kTitles[] = {"Plain", "", "中文标题", "a <!-- vx:01ARZ3NDEKTSV4RRFFQ69G5FAV --> b", "ends with #",
                                  "## hashes", "```", "<div>", "x -->", "line\nbreak", "  spaces  ", "vx:", "<!--",
                                  "title \\", "*emph*", "[link](vx://01ARZ3NDEKTSV4RRFFQ69G5FAV)", "<!-- vx:", "~~~"};
  static const VerbKind kKinds[] = {VerbKind::Rename, VerbKind::Rename, VerbKind::Rel, VerbKind::Epi, VerbKind::Status};
  size_t fast = 0, verbs = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    Gen g(seed);
    Doc doc = canonicalize(parse_inner(g.document(), "t", true), "t");
    for (int step = 0; step < 6; ++step) {
      const std::vector<std::string> ids = doc.dfs(kRootId);
      const Verb verb{kKinds[g.pick(std::size(kKinds))], ids[1 + g.pick(ids.size() - 1)],
                      kTitles[g.pick(std::size(kTitles))], ""};
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " " +
                   std::string(kind_name(verb.kind)) + " " + verb.node + " \"" + verb.title + "\"\ndocument:\n" +
                   serialize(doc));
      ++verbs;
      std::optional<Doc> next = both_paths(doc, verb, fast);
      if (HasFailure()) return;
      if (next) doc = std::move(*next);
    }
  }
  // Both paths must be reached.
  EXPECT_GT(fast, verbs / 3);
  EXPECT_LT(fast, verbs);
}

// A move: reading the moved headings and the bodies at the three seams
// against re-reading the whole document, with bodies that leave fences, HTML
// blocks and comments open or end without a line ending.
TEST(MoveEditPaths, ReadingTheSeamsAgreesWithTheWholeDocument) {
  size_t fast = 0, moves = 0, refused = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    Gen g(seed);
    Doc doc = canonicalize(parse_inner(g.document(/*tame=*/g.chance(50)), "t", true), "t");
    for (int step = 0; step < 8; ++step) {
      const std::vector<std::string> ids = doc.dfs(kRootId);
      if (ids.size() < 2) break;
      const Verb verb{VerbKind::Move, ids[1 + g.pick(ids.size() - 1)], "", ids[g.pick(ids.size())]};
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " move " + verb.node +
                   " under " + verb.parent + "\ndocument:\n" + serialize(doc));
      ++moves;
      std::optional<Doc> next = both_paths(doc, verb, fast);
      if (HasFailure()) return;
      if (next) doc = std::move(*next);
      else ++refused;
    }
  }
  // Both paths and the refusals must be reached.
  EXPECT_GT(fast, moves / 4);
  EXPECT_LT(fast + refused, moves);
  EXPECT_GT(refused, 0u);
}

// The seams and aside groups the random documents seldom reach. Sections are
// named by number: "# S2" carries id 2 (3 with "aside").
TEST(MoveEditPaths, SeamsAndAsideGroups) {
  auto h = [](int level, int n, bool aside = false) {
    return std::string(static_cast<size_t>(level), '#') + " S" + std::to_string(n) + " <!-- vx:" + testing::id(n) +
           (aside ? " aside" : "") + " -->\n";
  };
  struct Case {
    const char* name;
    std::string text;
    int node, parent;
    bool in_place;
  };
  const Case cases[] = {
      {"plain move to another parent", h(1, 1) + "a\n" + h(2, 2) + "b\n" + h(1, 3) + "c\n", 2, 3, true},
      {"behind the new parent's aside group", h(1, 1) + h(2, 2) + h(2, 3, true) + h(1, 4) + h(2, 5), 5, 1, true},
      {"to the end among its own siblings", h(1, 1) + h(2, 2) + "x\n" + h(2, 3) + h(2, 4, true), 2, 1, true},
      {"old parent left with an aside first", h(1, 1) + h(3, 2, true) + h(3, 3) + h(2, 4) + h(1, 5), 4, 5, false},
      {"after a body with an open fence", h(1, 1) + h(2, 2) + h(1, 3) + "~~~\nopen\n", 2, 3, false},
      {"after a body with an open comment", h(1, 1) + h(2, 2) + h(1, 3) + "<!--\nopen\n", 2, 3, false},
      {"after a body without its line ending", h(1, 1) + h(2, 2) + h(1, 3) + "last", 2, 3, false},
      {"its own last body without a line ending", h(1, 1) + h(1, 2) + h(2, 3) + "last", 3, 1, false},
      {"a subtree with its levels shifted", h(1, 1) + h(3, 2) + h(1, 3) + h(2, 4) + h(3, 5) + "deep\n", 4, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "\n" + c.text);
    const Doc doc = canonicalize(parse_inner(c.text, "t", true), "t");
    ASSERT_TRUE(verbs::in_canonical_order(doc));
    size_t fast = 0;
    const std::optional<Doc> moved =
        both_paths(doc, Verb{VerbKind::Move, testing::id(c.node), "", testing::id(c.parent)}, fast);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(fast, c.in_place ? 1u : 0u);
    // (After an open block the moved heading reads as text of that body.)
    const Node* n = moved->get(testing::id(c.node));
    if (c.in_place) {
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->parent, testing::id(c.parent));
    }
  }
}

}  // namespace
}  // namespace plumeo
