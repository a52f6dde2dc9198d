// A page that is going away sends its last edits with "save": the text and a
// rename each reach the file without a later doc_save.
#include <gtest/gtest.h>

#include "app/store_commands.h"
#include "testing.h"

namespace plumeo {
namespace {

using testing::put;
using testing::slurp;

class QuietEvents : public EventSink {
 public:
  void emit(const std::string&, const nlohmann::ordered_json&) override {}
};

class ClosingPage : public ::testing::Test {
 protected:
  // The commands must be registered before doc_open can be called. A failed ASSERT here makes
  // gtest skip the test body, so it never runs with epoch_ and node_ unset.
  void SetUp() override {
    register_store_commands(table_, services_);
    put(doc_, "# Claim\n\nOld text.\n");
    Result<Json> opened = table_.call("doc_open", {{"path", doc_}});
    ASSERT_TRUE(opened) << opened.error();
    epoch_ = (*opened)["epoch"];
    node_ = (*opened)["nodes"][1]["id"];
  }

  testing::TempDir dir_;
  std::string doc_ = dir_.file("essay.md");
  QuietEvents events_;
  AssetScope assets_;
  Lifecycle lifecycle_;
  // Members are built in declaration order, so the three named here must stay above it.
  Services services_{events_, assets_, lifecycle_};
  CommandTable table_;
  Json epoch_;
  std::string node_;
};

TEST_F(ClosingPage, ItsLastEditsAskForTheSaveThemselves) {
  struct Case {
    const char* what;
    const char* command;
    Json args;
    const char* on_disk;
  };
  // The cases share one open document and run in order: "Draft" changes only memory, then "Thesis"
  // replaces it and is the first title saved, then the body is saved under that heading.
  const Case cases[] = {
      {"an edit without save stays in memory", "verb_apply",
       {{"verb", {{"kind", "rename"}, {"node", node_}, {"title", "Draft"}}}}, "# Claim"},
      {"a rename with save", "verb_apply",
       {{"verb", {{"kind", "rename"}, {"node", node_}, {"title", "Thesis"}}}, {"save", true}}, "# Thesis"},
      {"a body with save", "node_set_body", {{"id", node_}, {"body", "\nLast words.\n"}, {"save", true}},
       "Last words."},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    args["epoch"] = epoch_;
    Result<Json> r = table_.call(c.command, args);
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    // Read straight after the call, so the command itself must have written the file before it
    // answered.
    EXPECT_NE(slurp(doc_).find(c.on_disk), std::string::npos) << c.what << ":\n" << slurp(doc_);
  }
  EXPECT_EQ(slurp(doc_).find("Draft"), std::string::npos);
}

}  // namespace
}  // namespace plumeo
