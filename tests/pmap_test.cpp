#include "util/pmap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace plumeo {
namespace {

struct Item {
  std::string id;
  int value = 0;
};

using Map = PersistentMap<Item>;

std::map<std::string, int> contents(const Map& m) {
  std::map<std::string, int> out;
  m.for_each([&](const std::shared_ptr<const Item>& it) { out[it->id] = it->value; });
  return out;
}

// Random operations against std::map, with a snapshot kept every so often to
// check that later changes never show through an earlier version.
TEST(PersistentMap, MatchesReferenceAndVersionsStayIsolated) {
  std::mt19937 rng(7);
  Map m;
  std::map<std::string, int> ref;
  std::vector<std::pair<Map, std::map<std::string, int>>> versions;
  for (int step = 0; step < 20000; ++step) {
    const std::string key = "k" + std::to_string(rng() % 3000);
    switch (rng() % 4) {
      case 0:
      case 1:
        m.set(std::make_shared<const Item>(Item{key, step}));
        ref[key] = step;
        break;
      case 2:
        EXPECT_EQ(m.erase(key), ref.erase(key) == 1);
        break;
      case 3:
        if (Item* it = m.find_mut(key)) {
          it->value = -step;
          ref[key] = -step;
        } else {
          EXPECT_EQ(ref.count(key), 0u);
        }
        break;
    }
    ASSERT_EQ(m.size(), ref.size());
    if (step % 2000 == 0) versions.emplace_back(m, ref);
  }
  EXPECT_EQ(contents(m), ref);
  for (const auto& [version, expected] : versions) EXPECT_EQ(contents(version), expected);
  for (const auto& [key, value] : ref) ASSERT_EQ(m.find(key)->value, value);
  EXPECT_EQ(m.find("absent"), nullptr);
}

// diff against every earlier version reports exactly the keys whose stored
// value is another object, whatever shape the two tries took meanwhile.
TEST(PersistentMap, DiffReportsExactlyTheChangedKeys) {
  std::mt19937 rng(11);
  Map m;
  std::vector<Map> versions{m};
  for (int step = 0; step < 6000; ++step) {
    const std::string key = "k" + std::to_string(rng() % 1500);
    if (rng() % 3 == 0) m.erase(key);
    else m.set(std::make_shared<const Item>(Item{key, step}));
    if (step % 500 == 0) versions.push_back(m);
  }
  versions.push_back(m);
  for (const Map& before : versions) {
    std::map<std::string, std::pair<const Item*, const Item*>> expected, got;
    before.for_each([&](const std::shared_ptr<const Item>& it) {
      const Item* now = m.find(it->id);
      if (now != it.get()) expected[it->id] = {it.get(), now};
    });
    m.for_each([&](const std::shared_ptr<const Item>& it) {
      if (!before.find(it->id)) expected[it->id] = {nullptr, it.get()};
    });
    m.diff(before, [&](const Item* old, const Item* now) {
      const std::string& key = old ? old->id : now->id;
      EXPECT_TRUE(got.emplace(key, std::pair{old, now}).second) << key << " reported twice";
    });
    EXPECT_EQ(got, expected);
  }
  // A version diffed with itself, or with a copy, costs nothing and reports nothing.
  Map copy = m;
  bool any = false;
  copy.diff(m, [&](const Item*, const Item*) { any = true; });
  EXPECT_FALSE(any);
  EXPECT_EQ(copy.identity(), m.identity());
  copy.set(std::make_shared<const Item>(Item{"fresh", 1}));
  EXPECT_NE(copy.identity(), m.identity());
}

TEST(PersistentMap, FindMutCopiesSharedValuesOnly) {
  Map a;
  a.set(std::make_shared<const Item>(Item{"x", 1}));
  Map b = a;
  b.find_mut("x")->value = 2;
  EXPECT_EQ(a.find("x")->value, 1);
  EXPECT_EQ(b.find("x")->value, 2);
  Item* first = b.find_mut("x");
  EXPECT_EQ(b.find_mut("x"), first);  // unique now: changed in place
}

}  // namespace
}  // namespace plumeo
