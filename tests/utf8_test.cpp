// UTF-8 checks: the eight-bytes-at-a-time skip over ASCII must find a bad or
// multi-byte sequence wherever it falls against those eight bytes.
#include <gtest/gtest.h>

#include <string>

#include "util/utf8.h"

namespace plumeo {
namespace {

TEST(Utf8, EveryPlaceOfASequenceIsChecked) {
  struct Case {
    const char* name;
    std::string sequence;
    bool valid;
  } cases[] = {
      {"two bytes", "\xC3\xA9", true},          {"three bytes", "\xE8\xAE\xBA", true},
      {"four bytes", "\xF0\x9F\x98\x80", true}, {"lone continuation", "\x80", false},
      {"overlong", "\xC0\xAF", false},          {"surrogate", "\xED\xA0\x80", false},
      {"cut short", "\xE8\xAE", false},         {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  for (const Case& c : cases)
    for (size_t before = 0; before < 20; ++before)
      for (size_t after : {0, 1, 7, 8, 9}) {
        const std::string text = std::string(before, 'a') + c.sequence + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(text), c.valid) << c.name << " after " << before << ", before " << after;
      }
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8(std::string(1000, 'x')));
}

}  // namespace
}  // namespace plumeo
