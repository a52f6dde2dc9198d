/*
 * Builds the application menu in both languages and checks what the user sees and what each File
 * item sends. The menu is plain data, submenus holding items, so no window is needed. The last two
 * tests cover the choice of language: menu_locale picks a locale string from the environment, and
 * is_chinese turns such a string into the flag that build_menu takes.
 */
#include "app/menu.h"

#include <gtest/gtest.h>

namespace plumeo {
namespace {

// Finds the File submenu by its title in either language. An item with an empty id is a separator
// and is shown as a dash, so separators take part in the comparison; no such submenu gives an
// empty list.
std::vector<std::string> file_labels(const Menu& m) {
  for (const Submenu& s : m.submenus)
    if (s.title == "File" || s.title == "文件") {
      std::vector<std::string> out;
      for (const MenuItem& i : s.items) out.push_back(i.id.empty() ? "—" : i.label);
      return out;
    }
  return {};
}

TEST(Menu, LabelsFollowTheLocale) {
  const Menu en = build_menu(false);
  EXPECT_EQ(en.product, "Plumeo");
  EXPECT_EQ(file_labels(en), (std::vector<std::string>{"New", "Open…", "Close Document", "Save", "Show in Folder", "—"}));
  EXPECT_EQ(en.submenus.back().items.back().label, "Show Plumeo");

  const Menu zh = build_menu(true);
  EXPECT_EQ(zh.product, "羽笔");
  EXPECT_EQ(file_labels(zh), (std::vector<std::string>{"新建", "打开…", "关闭文档", "保存", "在文件夹中显示", "—"}));
  EXPECT_EQ(zh.submenus.back().items.back().label, "显示羽笔");
}

TEST(Menu, FileItemsSendTheirWordsWithTheirKeys) {
  const Menu menu = build_menu(false);
  const Submenu& file = menu.submenus[1];
  struct Row {
    const char* id;
    const char* accel;
    const char* payload;
  };
  const Row rows[] = {
      {"pl-new", "<Primary>n", "new"},
      {"pl-open", "<Primary>o", "open"},
      {"pl-close", "<Primary><Shift>w", "close-doc"},
      {"pl-save", "<Primary>s", "save"},
      {"pl-reveal", "<Primary><Shift>r", "reveal-doc"},
  };
  // Rows are matched by position, so moving an item fails here as well. The separator that ends
  // the submenu lies beyond the table and is not looked at.
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(file.items[i].id, rows[i].id);
    EXPECT_EQ(file.items[i].accel, rows[i].accel) << rows[i].id;
    EXPECT_EQ(file.items[i].payload, rows[i].payload) << rows[i].id;
  }
}

TEST(Menu, ChineseWhenTheLocaleBeginsWithZh) {
  struct Case {
    const char* locale;
    bool chinese;
  };
  const Case cases[] = {{"zh_CN.UTF-8", true}, {"ZH_TW", true}, {"zh", true},      {"en_US.UTF-8", false},
                        {"C", false},          {"", false},      {"z", false},      {"de_CH", false}};
  // Case is ignored and the match is at the start: "de_CH" does not count, and a lone "z" is too
  // short.
  for (const Case& c : cases) EXPECT_EQ(is_chinese(c.locale), c.chinese) << c.locale;
}

TEST(Menu, LocaleIsTheFirstSetOfLcAllLcMessagesLang) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", "en_US", "en_US", "zh_CN.UTF-8"},
      {"", "zh_TW", "en_US", "zh_TW"},
      {nullptr, nullptr, "zh_CN", "zh_CN"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    // A null value unsets the variable, while "" leaves it set but empty. The second row needs
    // that difference: an empty LC_ALL is passed over in favour of LC_MESSAGES.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("LC_ALL", c.lc_all);
    set("LC_MESSAGES", c.lc_messages);
    set("LANG", c.lang);
    EXPECT_EQ(menu_locale(), c.expected);
  }
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

}  // namespace
}  // namespace plumeo
