// Random verbs on generated documents. Whatever the verb and whether it is
// refused or not: the caller's tree never changes; every result is canonical
// with levels in range; the inbox and the graveyard stay where they live
// (unless moved back under spec_root()); and no surviving section loses its
// body, a merge's absorbed text included.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "docgen.h"
#include "parse.h"
#include "testing.h"
#include "verbs.h"

namespace plumeo {
namespace {

constexpr std::string_view kRootTitle = "doc";
constexpr const char* kTitles[] = {"New", "  padded  ", "two\nlines", "x\r\n\r\ny", "", "# hash ##",
                                   "*em*", "[br]ack\\", "标题", "a <!-- b", "_u_", "**"};

Doc generated(uint64_t seed) {
  std::string text = generate_document({.sections = 24, .bytes = 6000, .seed = seed});
  text += "## 收集箱 <!-- vx:" + testing::id(90) + " aside role=inbox -->\ninbox note\n";
  text += "### 坟场 <!-- vx:" + testing::id(91) + " aside role=grave -->\nretired\n";
  return canonicalize(parse_inner(text, kRootTitle, false), kRootTitle);
}

Verb random_verb(const Doc& doc, std::mt19937_64& rng) {
  const std::vector<std::string> ids = doc.dfs(kRootId);
  auto pick = [&]() -> std::string {
    const size_t r = rng() % 50;
    if (r == 0) return testing::id(99);  // names no node
    if (r == 1) return std::string(kRootId);
    return ids[rng() % ids.size()];
  };
  return Verb{static_cast<VerbKind>(rng() % 14), pick(), kTitles[rng() % std::size(kTitles)], pick()};
}

std::string fingerprint(const Doc& d) {
  std::string out = serialize(d);
  d.walk(kRootId, [&](const Node& n) { out += node_json(n).dump(); });
  return out;
}

::testing::AssertionResult levels_in_range(const Doc& d) {
  std::string bad;
  d.walk(kRootId, [&](const Node& n) {
    if (n.id == kRootId || !bad.empty()) return;
    const Node* parent = d.get(*n.parent);
    if (n.level < 1 || n.level > 6 || n.level <= parent->level) bad = n.id;
  });
  if (bad.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "level out of place at " << bad;
}

// Every section the verb did not delete or absorb keeps its id and body; the
// merge's receiving section keeps its body and gains the absorbed one.
void expect_text_kept(const Doc& before, const Doc& after, const Verb& v, const std::string& where) {
  std::set<std::string> gone;
  std::string tail, absorbed_body;
  if (v.kind == VerbKind::Delete) {
    for (const std::string& id : before.dfs(v.node)) gone.insert(id);
  } else if (v.kind == VerbKind::Merge) {
    const auto pos = before.position(v.node);
    const Node* absorbed = before.get(before.get(pos->first)->children[pos->second + 1]);
    gone.insert(absorbed->id);
    absorbed_body = absorbed->body.str();
    tail = subtree_tail(before, v.node);
  }
  before.for_each([&](const Node& n) {
    if (gone.contains(n.id)) return;
    const Node* now = after.get(n.id);
    ASSERT_NE(now, nullptr) << where << ": lost " << n.id;
    if (n.id != tail) {
      EXPECT_EQ(now->body, n.body) << where << ": body of " << n.id;
      return;
    }
    EXPECT_TRUE(now->body.view().starts_with(n.body.view())) << where;
    EXPECT_NE(now->body.view().find(absorbed_body), std::string_view::npos) << where;
  });
}

TEST(VerbsProperty, RandomVerbsKeepInvariantsAndText) {
  constexpr int kDocuments = 20, kSteps = 50;
  int applied = 0;
  for (uint64_t seed = 1; seed <= kDocuments; ++seed) {
    std::mt19937_64 rng(seed);
    Doc doc = generated(seed);
    ASSERT_TRUE(testing::canonical(doc, kRootTitle)) << "seed " << seed;
    for (int step = 0; step < kSteps; ++step) {
      const Verb v = random_verb(doc, rng);
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " +
                                std::string(kind_name(v.kind)) + " " + v.node;
      const std::string before = fingerprint(doc);
      const Result<Applied> r = apply(doc, v, kRootTitle);
      ASSERT_EQ(fingerprint(doc), before) << where << ": the caller's tree changed";
      if (!r) {
        // A refusal is fine, unless the verb broke the tree it built.
        EXPECT_FALSE(r.error().starts_with("invariant violated")) << where << ": " << r.error();
        continue;
      }
      ++applied;

      ASSERT_TRUE(testing::canonical(r->doc, kRootTitle)) << where;
      ASSERT_TRUE(levels_in_range(r->doc)) << where;
      ASSERT_NE(r->doc.get(r->focus), nullptr) << where;
      const Node* target = doc.get(v.node);
      const bool role_return = v.kind == VerbKind::Move && target->role && v.parent == doc.spec_root();
      if (!role_return) {
        EXPECT_EQ(role_homes(r->doc), role_homes(doc)) << where;
      }
      EXPECT_EQ(role_homes(r->doc).size(), 2u) << where;
      expect_text_kept(doc, r->doc, v, where);
      if (::testing::Test::HasFailure()) return;
      doc = std::move(r->doc);
    }
  }
  EXPECT_GT(applied, kDocuments * kSteps / 4);  // the sequences really reshape the tree
}

}  // namespace
}  // namespace plumeo
