/*
 * Checks ULID validation, encoding and generation with a table of texts, the two ends of the range
 * and a long run of new ids. The tests share no state. Ids are compared as plain strings, which
 * works because the time fills the leading characters.
 */
#include "util/ulid.h"

#include <gtest/gtest.h>

#include <set>

namespace plumeo {
namespace {

TEST(Ulid, Validation) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"01ARZ3NDEKTSV4RRFFQ69G5FAV", true},
      {"01arz3ndektsv4rrffq69g5fav", true},  // either case decodes
      {"7ZZZZZZZZZZZZZZZZZZZZZZZZZ", true},  // the largest ULID
      {"8ZZZZZZZZZZZZZZZZZZZZZZZZZ", false},  // beyond 128 bits
      {"01ARZ3NDEKTSV4RRFFQ69G5FA", false},   // 25 characters
      {"01ARZ3NDEKTSV4RRFFQ69G5FAVV", false},
      {"01ARZ3NDEKTSV4RRFFQ69G5FAI", false},  // I, L, O, U are not in the alphabet
      {"01ARZ3NDEKTSV4RRFFQ69G5FAU", false},
      {"01ARZ3NDEKTSV4RRFFQ69G5FA-", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_ulid(c.text), c.valid) << c.text;
}

TEST(Ulid, EncodesTimeFirst) {
  EXPECT_EQ(encode_ulid(0, 0, 0), "00000000000000000000000000");
  // 26 characters of five bits hold 130 bits, two more than needed, so the first character stops
  // at 7.
  EXPECT_EQ(encode_ulid(0xFFFFFFFFFFFFull, 0xFFFF, ~0ull), "7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
  EXPECT_LT(encode_ulid(1, 0xFFFF, ~0ull), encode_ulid(2, 0, 0));
}

TEST(Ulid, NewIdsAreValidAndStrictlyIncreasing) {
  std::string last;
  std::set<std::string> seen;
  for (int i = 0; i < 10000; ++i) {
    std::string u = new_ulid();
    ASSERT_TRUE(is_ulid(u)) << u;
    // An empty string sorts before any id, so the first round passes too.
    ASSERT_GT(u, last);
    last = u;
    seen.insert(std::move(u));
  }
  EXPECT_EQ(seen.size(), 10000u);
}

}  // namespace
}  // namespace plumeo
