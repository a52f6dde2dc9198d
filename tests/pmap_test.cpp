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
