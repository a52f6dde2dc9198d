// The page's kept settings: what is taken, what is refused, and that a name
// which is not an ordinary file of ours is neither read nor replaced.
#include "app/page_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "testing.h"

namespace plumeo {
namespace {

using plumeo::testing::put;
using plumeo::testing::slurp;
using plumeo::testing::TempDir;

Json parse(std::string_view text) { return Json::parse(text); }

// Gives each test an empty folder in place of the configuration folder. save and load call the
// settings functions directly on it, and file() names the file they use, so a test can plant its
// content or inspect it.
class PageSettings : public ::testing::Test {
 protected:
  std::string file() const { return dir_.file("page-settings.json"); }
  Result<Json> save(std::string_view values) { return save_page_settings(dir_.path(), parse(values)); }
  Result<Json> load() { return load_page_settings(dir_.path()); }
  TempDir dir_;
};

TEST_F(PageSettings, SavesMergesAndForgets) {
  ASSERT_EQ(*load(), Json::object()) << "a missing file is no settings";
  ASSERT_TRUE(save(R"({"plumeo:lang":"en","plumeo:zoom":"1.2"})"));
  // A save merges: null removes zoom, vim is added, and lang stays although this request does not
  // mention it.
  ASSERT_TRUE(save(R"({"plumeo:vim":"1","plumeo:zoom":null})"));
  EXPECT_EQ(*load(), parse(R"({"plumeo:lang":"en","plumeo:vim":"1"})"));
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask keeps the permission bits alone; the file may be read and written by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PageSettings, RefusesUnknownKeysAndValuesWholly) {
  ASSERT_TRUE(save(R"({"plumeo:lang":"zh"})"));
  // The exact bytes after a good save. Comparing bytes rather than parsed values also catches a
  // rewrite that leaves the settings equal.
  const std::string before = slurp(file());
  // Two rows pair a valid new lang with a bad entry. If entries were stored one by one, lang would
  // already have changed to "en" when the bad one is met.
  const struct {
    const char* values;
    const char* error;
  } cases[] = {
      {R"({"plumeo:lang":"en","plumeo:unsent:/a.md":"text"})", "存页面设置失败: unknown setting `plumeo:unsent:/a.md`"},
      {R"({"plumeo:discussion-drafts":"{}"})", "存页面设置失败: unknown setting `plumeo:discussion-drafts`"},
      {R"({"plumeo:lang":"en","plumeo:zoom":1.2})", "存页面设置失败: invalid type: floating point `1.2`, expected a string or null"},
      {R"({"plumeo:recent":["/a.md"]})", "存页面设置失败: invalid type: sequence, expected a string or null"},
      {R"(["plumeo:lang"])", "存页面设置失败: invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    const Result<Json> r = save(c.values);
    ASSERT_FALSE(r) << c.values;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(slurp(file()), before) << "nothing of a refused request is written: " << c.values;
  }
  // The value alone is as long as the limit, so the key, quotes and braces around it take the file
  // over.
  const Result<Json> big = save(R"({"plumeo:recent":")" + std::string(kPageSettingsMaxBytes, 'x') + R"("})");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "存页面设置失败: the settings would be over 256 KiB");
  EXPECT_EQ(slurp(file()), before);
}

// A damaged file of ours is reported on load and replaced by the next save;
// entries a reader cannot use are left out rather than failing the rest.
TEST_F(PageSettings, DamagedFileReportedThenReplaced) {
  // The row of spaces is one byte over the limit and is reported for its size, not as bad JSON. In
  // the last row zoom is not a string and "other" is not a known key, so lang is what remains.
  const struct {
    std::string bytes;
    const char* error;  // nullptr: loads, with only the usable entries
  } cases[] = {
      {"{\"plumeo:lang\":", "读页面设置失败: page-settings.json does not hold a JSON object"},
      {"[\"plumeo:lang\"]", "读页面设置失败: page-settings.json does not hold a JSON object"},
      {std::string(kPageSettingsMaxBytes + 1, ' '), "读页面设置失败: page-settings.json is over 256 KiB"},
      {R"({"plumeo:lang":"en","plumeo:zoom":2,"other":"x"})", nullptr},
  };
  for (const auto& c : cases) {
    put(file(), c.bytes);
    const Result<Json> loaded = load();
    if (c.error) {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error(), c.error);
    } else {
      ASSERT_TRUE(loaded) << loaded.error();
      EXPECT_EQ(*loaded, parse(R"({"plumeo:lang":"en"})"));
    }
    // Saving has to work even after a failed load. Damaged content counts as no settings, so the
    // result is vim alone; from the readable file the usable lang is carried over.
    ASSERT_TRUE(save(R"({"plumeo:vim":"1"})"));
    EXPECT_EQ(*load(), parse(c.error ? R"({"plumeo:vim":"1"})" : R"({"plumeo:lang":"en","plumeo:vim":"1"})"));
  }
}

// A link, a FIFO or a folder under the name: loading neither follows nor
// waits, and saving leaves the name as it was.
TEST_F(PageSettings, RefusesWhatIsNotAnOrdinaryFile) {
  const std::string elsewhere = dir_.file("elsewhere.json");
  put(elsewhere, R"({"plumeo:lang":"en"})");
  // make is a std::function because the lambdas capture local names, and it returns void because
  // ASSERT needs that.
  const struct {
    const char* what;
    std::function<void()> make;
    const char* why;
  } cases[] = {
      {"symlink", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), file().c_str()), 0); },
       "page-settings.json is a symbolic link, not an ordinary file"},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }, "page-settings.json is not an ordinary file"},
      {"folder", [&] { ASSERT_EQ(::mkdir(file().c_str(), 0700), 0); }, "page-settings.json is not an ordinary file"},
  };
  for (const auto& c : cases) {
    // The rows share one name, so the loop clears it at the end: unlink removes the link or the
    // FIFO, rmdir the folder.
    c.make();
    const Result<Json> loaded = load();
    ASSERT_FALSE(loaded) << c.what;
    EXPECT_EQ(loaded.error(), std::string("读页面设置失败: ") + c.why);
    const Result<Json> saved = save(R"({"plumeo:lang":"zh"})");
    ASSERT_FALSE(saved) << c.what;
    EXPECT_EQ(saved.error(), std::string("存页面设置失败: ") + c.why);
    struct stat st {};
    // lstat looks at the name itself. stat would follow the link to elsewhere.json, an ordinary
    // file, and the check below would fail for the symlink row.
    ASSERT_EQ(::lstat(file().c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << c.what << " was replaced";
    ::unlink(file().c_str());
    ::rmdir(file().c_str());
  }
  // The link's target kept its content, so the refused save did not write through the link.
  EXPECT_EQ(slurp(elsewhere), R"({"plumeo:lang":"en"})");
}

// Services needs an event sink; this one drops what it is given, as the test looks at no events.
class NoEvents : public EventSink {
 public:
  void emit(const std::string&, const Json&) override {}
};

// Through the command table, on the configuration folder the process uses.
TEST(PageSettingsCommands, KeepInTheConfigurationFolder) {
  NoEvents events;
  AssetScope assets;
  Lifecycle lifecycle;
  Services services{events, assets, lifecycle};
  CommandTable table;
  register_page_settings_commands(table, services);
  ASSERT_TRUE(table.call("settings_save", parse(R"({"values":{"plumeo:structView":"columns"}})")));
  const Result<Json> loaded = table.call("settings_load", Json::object());
  ASSERT_TRUE(loaded) << loaded.error();
  // Checks one key and not the whole object, since this is the folder of the process rather than
  // one made for the test.
  EXPECT_EQ((*loaded)["plumeo:structView"], "columns");
  // XDG_CONFIG_HOME must be set when this runs: building a std::string from a null pointer is
  // undefined.
  const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/plumeo";
  EXPECT_NE(slurp(folder + "/page-settings.json").find("columns"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The folder is open to its owner only, like the file in it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const Result<Json> missing = table.call("settings_save", Json::object());
  ASSERT_FALSE(missing);
  // A request without values is refused with a plain field error, without the prefix that failed
  // saves carry.
  EXPECT_EQ(missing.error(), "missing field `values`");
}

}  // namespace
}  // namespace plumeo
