// Each command's declared argument names against what its handler reads:
// the declarations are what the page's table is checked against
// (tests/command_contract.mjs), so they must say what the handler does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "browser_table.h"
#include "testing.h"
#include "util/args.h"

namespace plumeo {
namespace {

// Arguments a handler checks by hand instead of through a reader method.
const std::set<std::string> kReadByHand = {
    "shell_zoom.level",         // any JSON number, which no reader method takes
    "doc_history_at.at",        // a required u64: read as optional, its absence refused by hand
    "shell_dialog_open.filters",  // a wrong type wins over the other members, an absence waits
    "shell_dialog_save.filters",
};

// Commands that keep whatever value they are given.
const std::set<std::string> kTakeAnyValue = {
    "set_context",  // handed on as sent to the dictation companion
};

// A value no reader accepts as a string, number or boolean, and no nested
// record decodes: the handler reads every argument and then refuses.
Json poisoned(const ArgNames& declared) {
  Json args = Json::object();
  for (std::string name : declared) {
    if (name.ends_with('?')) name.pop_back();
    args[name] = Json::array({Json::array()});
  }
  return args;
}

class HomeInTemp {
 public:
  HomeInTemp() : old_(std::getenv("HOME") ? std::getenv("HOME") : "") { setenv("HOME", dir_.path().c_str(), 1); }
  ~HomeInTemp() { setenv("HOME", old_.c_str(), 1); }

 private:
  testing::TempDir dir_;
  std::string old_;
};

TEST(CommandArgs, HandlersReadExactlyTheArgumentsTheyDeclare) {
  HomeInTemp home;
  testing::BrowserTable browser;
  CommandTable& table = browser.table();
  size_t checked = 0;
  for (const std::string& command : table.names()) {
    const ArgNames& declared = table.args_of(command);
    // Without arguments a handler refuses anything but an object and reads nothing.
    if (declared.empty()) continue;
    std::map<std::string, bool> required;  // declared name → required
    for (const std::string& d : declared) {
      const bool optional = d.ends_with('?');
      required[optional ? d.substr(0, d.size() - 1) : d] = !optional;
    }
    const Json args = poisoned(declared);
    std::set<std::string> read;
    {
      ReadWatch watch(args);
      const Result<Json> answer = table.call(command, args);
      if (!kTakeAnyValue.contains(command)) {
        EXPECT_FALSE(answer) << command << " took poisoned arguments: " << answer->dump();
      }
      for (const ReadWatch::Read& r : watch.reads()) {
        read.insert(r.key);
        const auto it = required.find(r.key);
        if (it == required.end()) {
          ADD_FAILURE() << command << " reads `" << r.key << "`, which it does not declare";
        } else if (it->second != r.required && !kReadByHand.contains(command + "." + r.key)) {
          ADD_FAILURE() << command << " declares `" << r.key << "` " << (it->second ? "required" : "optional")
                        << " but reads it as " << (r.required ? "required" : "optional");
        }
      }
    }
    for (const auto& [name, _] : required)
      if (!read.contains(name) && !kReadByHand.contains(command + "." + name))
        ADD_FAILURE() << command << " declares `" << name << "` but never reads it";
    ++checked;
  }
  EXPECT_GT(checked, 40u);
}

TEST(CommandArgs, WatchSeesOnlyReadersOfItsOwnObject) {
  const Json args = Json::parse(R"({"a": "x", "inner": {"b": 1}})");
  ReadWatch watch(args);
  ArgReader r(args, "struct Outer");
  (void)r.string("a");
  (void)r.optional_boolean("c");
  ArgReader inner(*r.value("inner"), "struct Inner");
  (void)inner.optional_u64("b");
  ASSERT_EQ(watch.reads().size(), 3u);
  EXPECT_EQ(watch.reads()[0].key, "a");
  EXPECT_TRUE(watch.reads()[0].required);
  EXPECT_EQ(watch.reads()[1].key, "c");
  EXPECT_FALSE(watch.reads()[1].required);
  EXPECT_EQ(watch.reads()[2].key, "inner");
}

}  // namespace
}  // namespace plumeo
