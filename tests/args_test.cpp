#include "util/args.h"

#include <gtest/gtest.h>

#include <array>

namespace plumeo {
namespace {

using json = nlohmann::ordered_json;

struct Sample {
  std::string name;
  std::optional<std::string> note;
  std::optional<uint64_t> epoch;
  bool flag = false;
};

// The order of the reads matters: for {} the error names `name` because it is read first. Reading
// must also go on after an absent field, since {"flag":0} has to report the wrong type of flag,
// not the missing name.
Result<Sample> read_sample(const json& args) {
  ArgReader r(args, "struct Sample");
  Sample s;
  s.name = r.string("name");
  s.note = r.optional_string("note");
  s.epoch = r.optional_u64("epoch");
  s.flag = r.boolean("flag");
  // Comes after every read, because this is where a failure recorded by any of them becomes the
  // returned error.
  return r.finish(std::move(s));
}

TEST(ArgReader, ReadsFieldsAndIgnoresOtherMembers) {
  const Result<Sample> s = read_sample(json::parse(R"({"name":"n","note":null,"epoch":7,"flag":true,"x":[1]})"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->name, "n");
  EXPECT_EQ(s->note, std::nullopt);
  EXPECT_EQ(s->epoch, 7u);
  EXPECT_TRUE(s->flag);
  // An empty name counts as present, and an epoch left out reads as nullopt, just as a null note
  // does above.
  EXPECT_EQ(read_sample(json::parse(R"({"name":"","flag":false})"))->epoch, std::nullopt);
}

TEST(ArgReader, RefusalsNameWhatIsWrong) {
  struct Case {
    std::string args, expected;
  } cases[] = {
      {R"({"flag":true})", "missing field `name`"},
      {R"({})", "missing field `name`"},  // the first missing field in reading order
      {R"({"name":5,"flag":true})", "invalid type: integer `5`, expected a string"},
      {R"({"name":-2,"flag":true})", "invalid type: integer `-2`, expected a string"},
      {R"({"name":1.5,"flag":true})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"name":null,"flag":true})", "invalid type: null, expected a string"},
      {R"({"name":true,"flag":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"name":[],"flag":true})", "invalid type: sequence, expected a string"},
      {R"({"name":{},"flag":true})", "invalid type: map, expected a string"},
      {R"({"name":"n","note":3,"flag":true})", "invalid type: integer `3`, expected a string"},
      {R"({"name":"n","epoch":"7","flag":true})", "invalid type: string \"7\", expected u64"},
      {R"({"name":"n","epoch":-1,"flag":true})", "invalid value: integer `-1`, expected u64"},
      {R"({"name":"n","flag":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      // A member of the wrong type is met before the decoder notices an absent one.
      {R"({"flag":0})", "invalid type: integer `0`, expected a boolean"},
      {R"("just text")", "invalid type: string \"just text\", expected struct Sample"},
      {R"(null)", "invalid type: null, expected struct Sample"},
  };
  for (const Case& c : cases) {
    const Result<Sample> s = read_sample(json::parse(c.args));
    // Stops the test at an input wrongly accepted, as the next check needs an error to read.
    ASSERT_FALSE(s) << c.args;
    EXPECT_EQ(s.error(), c.expected) << c.args;
  }
}

TEST(ArgReader, TagNamesTheKnownVariants) {
  // Three lengths, because the wording depends on the count: "one of" with commas for three, "or"
  // for two, the bare name for one.
  constexpr std::array<std::string_view, 3> three = {"a", "b", "c"};
  constexpr std::array<std::string_view, 2> two = {"a", "b"};
  constexpr std::array<std::string_view, 1> one = {"a"};
  struct Case {
    std::string args;
    std::span<const std::string_view> names;
    std::string expected;
  } cases[] = {
      {R"({"kind":"z"})", three, "unknown variant `z`, expected one of `a`, `b`, `c`"},
      {R"({"kind":"z"})", two, "unknown variant `z`, expected `a` or `b`"},
      {R"({"kind":"z"})", one, "unknown variant `z`, expected `a`"},
      {R"({"kind":"A"})", three, "unknown variant `A`, expected one of `a`, `b`, `c`"},
      {R"({"other":"a"})", three, "missing field `kind`"},
      {R"({"kind":2})", three, "invalid type: integer `2`, expected variant identifier"},
  };
  for (const Case& c : cases) {
    const json args = json::parse(c.args);
    ArgReader r(args, "internally tagged enum T");
    // tag itself gives only nullopt; the reason is read from the reader, without finish.
    EXPECT_EQ(r.tag("kind", c.names), std::nullopt) << c.args;
    EXPECT_EQ(r.error(), c.expected) << c.args;
  }
  const json args = json::parse(R"({"kind":"b"})");
  ArgReader r(args, "internally tagged enum T");
  // The index is zero-based: "b" is the second of three names, so 1.
  EXPECT_EQ(r.tag("kind", three), 1u);
  EXPECT_FALSE(r.failed());
}

TEST(ArgReader, PathsWithControlBytesOrBeyondTheSystemsLengthAreRefused) {
  const std::string long_path = "/" + std::string(kMaxPathBytes, 'a');
  struct Case {
    const char* what;
    json value;
    std::string expected;  // empty: accepted
  } cases[] = {
      {"NUL", std::string("/tmp/report\0.md", 15), "invalid value: a path with the control character U+0000 at byte 11, expected a path without control characters"},
      {"line feed", "/tmp/a\nb.md", "invalid value: a path with the control character U+000A at byte 6, expected a path without control characters"},
      {"unit separator", "/tmp/\x1f", "invalid value: a path with the control character U+001F at byte 5, expected a path without control characters"},
      {"delete", "/tmp/\x7f.md", "invalid value: a path with the control character U+007F at byte 5, expected a path without control characters"},
      {"too long", long_path, "invalid value: a path of 4097 bytes, expected at most 4096"},
      {"not a string", 5, "invalid type: integer `5`, expected a string"},
      {"Chinese and spaces", "/tmp/论证 草稿.md", ""},
      {"the longest the system takes", long_path.substr(1), ""},
  };
  for (const Case& c : cases) {
    const json args{{"path", c.value}};
    ArgReader r(args, "struct PathArgs");
    const std::string got = r.path("path");
    EXPECT_EQ(r.failed() ? r.error() : "", c.expected) << c.what;
    EXPECT_EQ(got, c.expected.empty() ? c.value.get<std::string>() : "") << c.what;
    ArgReader o(args, "struct PathArgs");
    EXPECT_EQ(o.optional_path("path").has_value(), c.expected.empty()) << c.what;
    EXPECT_EQ(o.failed() ? o.error() : "", c.expected) << c.what;
  }
  const json none{{"path", nullptr}};
  ArgReader r(none, "struct PathArgs");
  EXPECT_EQ(r.optional_path("path"), std::nullopt);
  EXPECT_EQ(r.optional_path("absent"), std::nullopt);
  EXPECT_FALSE(r.failed());
}

TEST(ArgReader, RefusalsRepeatOnlyTheStartOfALongInput) {
  EXPECT_EQ(clipped("short"), "short");
  EXPECT_EQ(clipped(std::string(kMaxEchoBytes, 'x')), std::string(kMaxEchoBytes, 'x'));
  EXPECT_EQ(clipped(std::string(kMaxEchoBytes + 1, 'x')), std::string(kMaxEchoBytes, 'x') + "… (201 bytes)");
  // 论 is three bytes: a cut inside it backs off to the character before.
  EXPECT_EQ(clipped("ab论证", 3), "ab… (8 bytes)");
  EXPECT_EQ(clipped("ab论证", 5), "ab论… (8 bytes)");

  const std::string huge(1 << 20, 'z');
  EXPECT_EQ(describe_unexpected(json(huge)), "string \"" + std::string(kMaxEchoBytes, 'z') + "\"… (1048576 bytes)");
  constexpr std::array<std::string_view, 1> one = {"a"};
  const json args{{"kind", huge}};
  ArgReader r(args, "internally tagged enum T");
  EXPECT_EQ(r.tag("kind", one), std::nullopt);
  EXPECT_EQ(r.error(), "unknown variant `" + std::string(kMaxEchoBytes, 'z') + "… (1048576 bytes)`, expected `a`");
}

}  // namespace
}  // namespace plumeo
