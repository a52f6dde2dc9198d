/*
 * Calls the proofreading commands by name through a command table, with JSON arguments, and
 * compares the JSON answers and the exact error texts. The fixture registers the commands in a new
 * table for each test. The ignore list commands get the path of a document that is never written,
 * since they work on the list beside it.
 */
#include <gtest/gtest.h>

#include "app/proof_commands.h"
#include "testing.h"

namespace plumeo {
namespace {

// Services needs an event sink; this one drops what it is given, as these tests look at return
// values alone.
class NoEvents : public EventSink {
 public:
  void emit(const std::string&, const nlohmann::ordered_json&) override {}
};

class ProofCommands : public ::testing::Test {
 protected:
  void SetUp() override { register_proof_commands(table_, services_); }
  Result<Json> call(const std::string& name, const Json& args) { return table_.call(name, args); }

  testing::TempDir dir_;
  NoEvents events_;
  AssetScope assets_;
  Lifecycle lifecycle_;
  // Must stay below the three members it is built from, because members are initialised in the
  // order of declaration.
  Services services_{events_, assets_, lifecycle_};
  CommandTable table_;
};

TEST_F(ProofCommands, AnswerInTheShapesThePageReads) {
  // The segment starts at 100 and 做为 is one character into it, so the flag runs from 101 to 103.
  const Result<Json> flags = call("proof_check", {{"segments", {{{"from", 100u}, {"text", "他做为 teh"}}}},
                                                  {"ignore", Json::array()}});
  ASSERT_TRUE(flags) << flags.error();
  ASSERT_EQ(flags->size(), 2u);
  // Comparing the dumped text checks the order of the fields as well as their values.
  EXPECT_EQ((*flags)[0].dump(),
            R"({"from":101,"to":103,"text":"做为","kind":"zh","suggestions":["作为"],"note":"作为 = 当作","key":"zh:做为"})");
  EXPECT_EQ((*flags)[1]["key"], "spell:teh");
  EXPECT_EQ((*flags)[1]["note"], nullptr);

  const std::string doc = dir_.file("essay.md");
  EXPECT_EQ(*call("proof_ignore_load", {{"doc", doc}}), Json::array());
  // Adding answers with the whole list after the change, sorted, so spell:teh comes first although
  // it was passed second.
  EXPECT_EQ(*call("proof_ignore_add", {{"doc", doc}, {"keys", {"zh:做为", "spell:teh"}}}),
            Json({"spell:teh", "zh:做为"}));
  EXPECT_EQ(*call("proof_ignore_load", {{"doc", doc}}), Json({"spell:teh", "zh:做为"}));
  EXPECT_EQ(*call("proof_reload_table", Json::object()), nullptr);
  // Holds only where an English dictionary is installed.
  EXPECT_EQ(*call("proof_status", Json::object()), Json({{"spell", true}}));
}

// The number 4294967296 is one more than a 32-bit unsigned offset can hold, so it must be refused
// rather than wrap to 0. The path "/" has no folder around it in which a list could be kept.
TEST_F(ProofCommands, RefuseMalformedArguments) {
  struct Case {
    const char* name;
    Json args;
    std::string error;
  } cases[] = {
      {"proof_check", {{"segments", Json::array()}}, "missing field `ignore`"},
      {"proof_check", {{"segments", {{{"text", "x"}}}}, {"ignore", Json::array()}}, "missing field `from`"},
      {"proof_check",
       {{"segments", {{{"from", uint64_t{4294967296}}, {"text", "x"}}}}, {"ignore", Json::array()}},
       "invalid value: integer `4294967296`, expected u32"},
      {"proof_check", {{"segments", Json::array()}, {"ignore", {1}}}, "invalid type: integer `1`, expected a string"},
      {"proof_ignore_add", {{"doc", "/nowhere/x.md"}, {"keys", {true}}},
       "invalid type: boolean `true`, expected a string"},
      {"proof_ignore_add", {{"doc", "/"}, {"keys", Json::array()}}, "document has no parent directory"},
  };
  for (const Case& c : cases) {
    const Result<Json> r = call(c.name, c.args);
    ASSERT_FALSE(r) << c.name << " " << c.args.dump();
    EXPECT_EQ(r.error(), c.error) << c.args.dump();
  }
}

}  // namespace
}  // namespace plumeo
