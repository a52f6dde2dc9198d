/*
 * Follows the table of Chinese confusions from text to flags. parse_line reads one row of the form
 * "wrong => right # note ! exception|exception", parse_list reads many, make_table joins the
 * built-in entries with the user's, and check() scans a text and appends its flags. build_table
 * and TableHolder do the same with the built-in list and the user's file. The tests of that file
 * point XDG_CONFIG_HOME at a temporary folder, so the real one stays out of them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include "proof/builtin.h"
#include "proof/table.h"
#include "proof/zh.h"
#include "testing.h"

namespace plumeo::proof {
namespace {

using testing::put;

// `base` is added to the offsets of the flags, for text that starts somewhere inside a document.
std::vector<Flag> run(const Table& t, std::string_view text, const IgnoreSet& ignore = {}, uint32_t base = 0) {
  std::vector<Flag> out;
  check(t, text, base, ignore, out);
  return out;
}

// Leaves the user's entries empty, so the result does not depend on the machine the test runs on.
Table builtin_only() { return make_table(parse_list(builtin_list()).entries, {}); }

// The user's file is read from a folder of the test's own; the global one comes back after.
class UserFile : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    // path() lies in this folder. It exists even in tests that write no file, so those check a
    // missing file, not a missing folder.
    ASSERT_EQ(::mkdir(dir_.file("plumeo").c_str(), 0700), 0);
  }
  void TearDown() override { setenv("XDG_CONFIG_HOME", old_.c_str(), 1); }
  std::string path() const { return dir_.file("plumeo/confusions.txt"); }
  testing::TempDir dir_;
  std::string old_;
};

// In "a => b # n ! x|y" the note is n and the exceptions are x and y. In "a => b ! x # not a note"
// the # comes after the ! and stays part of the exception. Only the first arrow splits, so "a => b
// => c" has the right form "b => c". Trimming takes the leading blank from " => b", which leaves
// no arrow with blanks on both sides.
TEST(ConfusionLine, SeparatorsCountOnlyWithTheirBlanks) {
  struct Case {
    const char* line;
    // No value stands for comments and empty lines as well as for malformed rows.
    std::optional<Confusion> want;
  } cases[] = {
      {"做为 => 作为", Confusion{"做为", "作为", {}, {}}},
      {"  做为 => 作为  ", Confusion{"做为", "作为", {}, {}}},
      {"a => b # why", Confusion{"a", "b", {}, "why"}},
      {"a => b #  ", Confusion{"a", "b #", {}, {}}},  // trimmed first: no " # " is left
      {"a => b ! x | |y", Confusion{"a", "b", {"x", "y"}, {}}},
      {"a => b # n ! x|y", Confusion{"a", "b", {"x", "y"}, "n"}},
      {"a => b ! x # not a note", Confusion{"a", "b", {"x # not a note"}, {}}},
      {"a => b => c", Confusion{"a", "b => c", {}, {}}},
      {"a=>b", std::nullopt},
      {"=> b", std::nullopt},
      {" => b", std::nullopt},
      {"a =>", std::nullopt},
      {"# x => y", std::nullopt},
      {"   # x => y", std::nullopt},
      {"", std::nullopt},
      {"a#b => c", Confusion{"a#b", "c", {}, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_line(c.line), c.want) << "line: " << c.line;
}

// The totals are fixed numbers, so they have to be changed together with the list. The set drops
// repeated wrong forms, so a duplicate shows as a size below 217.
TEST(BuiltinList, HasItsEntriesGroupsNotesAndExceptions) {
  const ParsedList all = parse_list(builtin_list());
  EXPECT_EQ(all.skipped, 0u);
  EXPECT_EQ(all.entries.size(), 217u);
  std::set<std::string> wrong;
  size_t notes = 0, with_exceptions = 0;
  for (const Confusion& c : all.entries) {
    wrong.insert(c.wrong);
    notes += c.note.has_value();
    with_exceptions += !c.exceptions.empty();
    // A " ! " left in a note would mean that the exceptions were not split off and have no effect.
    if (c.note) {
      EXPECT_EQ(c.note->find(" ! "), std::string::npos) << c.wrong;
    }
  }
  EXPECT_EQ(wrong.size(), 217u) << "a wrong form is listed twice";
  EXPECT_EQ(notes, 152u);
  // The ten exception lists of the list as designed, and five more for
  // correct words that contain a wrong form (万事俱备, 研究竞争, 决定阅读, 比较验证, 拒绝定).
  EXPECT_EQ(with_exceptions, 15u);

  // The two groups make up the whole list: 154 and 63 entries give 217.
  ASSERT_EQ(builtin_groups().size(), 2u);
  EXPECT_EQ(builtin_groups()[0].name, "成语、固定搭配");
  EXPECT_EQ(parse_list(builtin_groups()[0].text).entries.size(), 154u);
  EXPECT_EQ(builtin_groups()[1].name, "技术写作高频");
  EXPECT_EQ(parse_list(builtin_groups()[1].text).entries.size(), 63u);
}

TEST(BuiltinList, TellingRowsAreVerbatim) {
  const std::string list = builtin_list();
  // A row is searched with a newline on both sides, so it has to be a complete line and not part
  // of a longer one. The exceptions are correct phrases that happen to contain the wrong form, as
  // 挖掘起 contains 掘起.
  for (const char* row : {
           "再接再励 => 再接再厉 # 厉 = 猛烈；励 = 劝勉",
           "坚持不解 => 坚持不懈 # 懈 = 松懈 ! 坚持不解释|坚持不解决|坚持不解散",
           "既使 => 即使 # 即使 = 就算；既 = 已经 ! 既使用|既使人",
           "做为 => 作为 # 作为 = 当作 ! 叫做为|看做为|称做为|当做为|做为难|唤做为",
           "罗辑 => 逻辑 ! 罗辑思维",
           "截止目前 => 截至目前 # 截至 = 到…为止",
           "账篷 => 帐篷 # 帐 = 布幔，巾字旁；账用于钱财",
           "登陆 => 登录 # 登录 = log in；登陆 = 上岸 ! 登陆作战|登陆点|登陆艇|诺曼底登陆|登陆战|抢滩登陆|台风登陆|"
           "登陆月球|登陆火星|登陆舰|成功登陆|登陆地点",
           "叠代 => 迭代 # 迭 = 交替 ! 叠代码|重叠代|层叠代|折叠代",
           "迭加 => 叠加 # 叠 = 累积 ! 更迭加|交迭加",
           "掘起 => 崛起 # 崛 = 高起 ! 挖掘起|发掘起|掘起来|开掘起",
           "豪不 => 毫不 # 毫 = 一点点 ! 自豪不|富豪不|豪不吝",
           "摩合 => 磨合 # 磨 = 相互磨到贴合 ! 按摩合|推拿摩合",
       })
    EXPECT_NE(list.find(std::string("\n") + row + "\n"), std::string::npos) << row;
  for (const char* says : {"The `#` column is shown in the proof panel", "longer wrong form"})
    EXPECT_NE(list.find(says), std::string::npos) << says;
}

// An exception spares a match only where the text around it spells the exception. In 挖掘起来再说掘起 the
// 掘起 at 1 lies in 挖掘起 and is spared, while the one at 6 is flagged. In the emoji case 😀 takes two
// units, so the first 做为 is at 2 and, two emoji later, the second is at 8.
TEST(ChineseCheck, FlagsWhatTheTableKnowsAndSparesItsExceptions) {
  const Table t = builtin_only();
  struct Case {
    const char* text;
    std::vector<std::pair<uint32_t, std::string>> want;  // (from, wrong form)
  } cases[] = {
      {"他做为代表发言", {{1, "做为"}}},
      {"叫做为什么", {}},
      {"这道题做为难了他", {}},
      {"登陆后台，然后诺曼底登陆", {{0, "登陆"}}},
      {"挖掘起来再说掘起", {{6, "掘起"}}},
      {"万事俱备，只欠东风", {}},
      {"研究竞争对手", {}},
      {"我决定阅读原文，再定阅杂志", {{9, "定阅"}}},
      {"再接再励，坚持不解释，坚持不解", {{0, "再接再励"}, {11, "坚持不解"}}},
      {"😀做为😀😀做为", {{2, "做为"}, {8, "做为"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<uint32_t, std::string>> got;
    for (const Flag& f : run(t, c.text)) got.emplace_back(f.from, f.text);
    EXPECT_EQ(got, c.want) << "text: " << c.text;
  }
}

TEST(ChineseCheck, AFlagCarriesItsRightFormNoteKeyAndOffsets) {
  // The emoji takes two units and 他 one, so 做为 starts 3 after the base of 100.
  const std::vector<Flag> flags = run(builtin_only(), "😀他做为", {}, 100);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0], (Flag{103, 105, "做为", "zh", {"作为"}, "作为 = 当作", "zh:做为"}));
  EXPECT_EQ(flag_json(flags[0]).dump(),
            R"({"from":103,"to":105,"text":"做为","kind":"zh","suggestions":["作为"],"note":"作为 = 当作","key":"zh:做为"})");
  const std::vector<Flag> plain = run(builtin_only(), "罗辑");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(flag_json(plain[0])["note"], nullptr);
}

// The user's entry and the built-in ones compete in one table. 登陆后台 takes 0 to 4, beating 登陆 and
// 登. The scan goes on at 4, where 登陆 takes 4 to 6, so 陆后 at 5 never gets a turn.
TEST(ChineseCheck, LongestWrongFormWinsAndMatchesNeverOverlap) {
  const Table t = make_table(parse_list("登陆 => 登录\n登 => 等\n陆后 => 路后\n").entries,
                             parse_list("登陆后台 => 登录后台 # 长的先\n").entries);
  const std::vector<Flag> flags = run(t, "登陆后台登陆后");
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_EQ(flags[0].text, "登陆后台");
  EXPECT_EQ(flags[0].note, "长的先");
  EXPECT_EQ(flags[1].text, "登陆") << "陆后 lies inside the earlier match";
  EXPECT_EQ(flags[1].from, 4u);
}

// 豪不吝 matches first as the longest but is spared by 豪不吝啬. The check then tries the next shorter
// entry at the same place instead of moving on.
TEST(ChineseCheck, AnExceptionSuppressesOnlyTheEntryItCovers) {
  const Table t = make_table(parse_list("豪不吝 => 毫不吝 ! 豪不吝啬\n豪不 => 毫不\n").entries, {});
  const std::vector<Flag> flags = run(t, "豪不吝啬");
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].text, "豪不") << "the shorter entry still matches at the same place";
}

// An ignored match is not reported, but the scan still skips its text; otherwise 接再 at 1 and 励 at
// 3 would suddenly be flagged. In the second text the match fills 0 to 3 and the blank 4, so the
// separate 励 is found at 5.
TEST(ChineseCheck, AnIgnoredMatchStillCoversItsText) {
  const Table t = make_table(parse_list("再接再励 => 再接再厉\n接再 => 接着\n励 => 厉\n").entries, {});
  EXPECT_TRUE(run(t, "再接再励", {"zh:再接再励"}).empty());
  const std::vector<Flag> rest = run(t, "再接再励 励", {"zh:再接再励"});
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].from, 5u);
}

// A user's entry replaces the built-in one with the same wrong form as a whole. Its note and its
// exception 叫做为 are gone, so 做为 is now flagged inside 叫做为什么. The replacement adds no entry; 新错
// does, at the end, which gives 218.
TEST_F(UserFile, OverridesByWrongFormDroppingTheBuiltinExceptions) {
  put(path(), "# mine\n做为 => 作为\n新错 => 新对 # 自己的\n");
  const Table t = build_table();
  EXPECT_EQ(t.entries.size(), 218u);
  EXPECT_EQ(t.entries.back().wrong, "新错");
  const std::vector<Flag> flags = run(t, "叫做为什么");
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].note, std::nullopt);
  EXPECT_EQ(run(t, "新错").size(), 1u);
}

// Three lines are skipped: one with invalid UTF-8, one that is too long and one without an arrow.
// The last line ends in CRLF, and its right form must come out without the carriage return.
TEST_F(UserFile, HostileLinesAreSkippedAndTheRestKept) {
  // The filler alone is kMaxLineBytes long, so with the text in front the line is over the limit.
  const std::string long_line = "长 => 短 # " + std::string(kMaxLineBytes, 'x');
  put(path(), "坏\xff\xfe => 好\n" + long_line + "\nnot an entry\n新错 => 新对\r\n");
  const ParsedList parsed = parse_list(testing::slurp(path()));
  EXPECT_EQ(parsed.skipped, 3u);
  const Table t = build_table();
  EXPECT_EQ(t.entries.size(), 218u);
  EXPECT_EQ(t.entries.back(), (Confusion{"新错", "新对", {}, {}}));
}

TEST_F(UserFile, ThatIsNoOrdinaryFileLeavesTheBuiltinList) {
  ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
  EXPECT_EQ(build_table().entries.size(), 217u) << "a FIFO must neither block nor count";
}

// The folder comes from XDG_CONFIG_HOME if it is set, otherwise from .config under HOME. With
// neither there is no path, and the built-in list is used alone.
TEST_F(UserFile, MissingOrWithoutAnyFolderVariableLeavesTheBuiltinList) {
  EXPECT_EQ(build_table().entries.size(), 217u);
  // Copied into a string, because the pointer from getenv may not survive the changes to the
  // environment below.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(user_table_path(), std::nullopt);
  EXPECT_EQ(build_table().entries.size(), 217u);
  setenv("HOME", dir_.path().c_str(), 1);
  EXPECT_EQ(user_table_path(), dir_.path() + "/.config/plumeo/confusions.txt");
  // TearDown() restores only XDG_CONFIG_HOME, so HOME is put back here.
  setenv("HOME", home.c_str(), 1);
}

TEST_F(UserFile, ReloadInstallsANewTableWhileReadersKeepTheirs) {
  TableHolder holder;
  // Taken before the file is written, so it holds the 217 built-in entries. The shared pointer
  // keeps this table alive after the reload replaces it in the holder, and a check already running
  // can finish with it.
  const std::shared_ptr<const Table> before = holder.current();
  put(path(), "新错 => 新对\n");
  EXPECT_EQ(holder.current(), before) << "the table is built once until reloaded";
  holder.reload();
  EXPECT_EQ(holder.current()->entries.size(), 218u);
  EXPECT_EQ(before->entries.size(), 217u);
}

}  // namespace
}  // namespace plumeo::proof
