/*
 * Picks the menu language from the environment and builds the menu as plain data. The functions do
 * not call one another: a caller passes the locale to is_chinese and its answer to build_menu.
 */
#include "app/menu.h"

#include <cctype>
#include <cstdlib>

namespace plumeo {

std::string menu_locale() {
  // An empty variable counts as unset: LC_ALL="" with LANG=zh_CN.UTF-8 gives "zh_CN.UTF-8".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "";
}

bool is_chinese(const std::string& locale) {
  // The size test keeps a short locale such as "C" from being indexed past its end.
  return locale.size() >= 2 && std::tolower(static_cast<unsigned char>(locale[0])) == 'z' &&
         std::tolower(static_cast<unsigned char>(locale[1])) == 'h';
}

Menu build_menu(bool zh) {
  auto l = [zh](const char* en, const char* cn) { return std::string(zh ? cn : en); };
  const std::string product = l("Plumeo", "羽笔");
  return Menu{
      product,
      {
          {product, {{kQuitItem, l("Quit", "退出"), "<Primary>q", ""}}},
          {l("File", "文件"),
           {
               {"pl-new", l("New", "新建"), "<Primary>n", "new"},
               {"pl-open", l("Open…", "打开…"), "<Primary>o", "open"},
               {"pl-close", l("Close Document", "关闭文档"), "<Primary><Shift>w", "close-doc"},
               {"pl-save", l("Save", "保存"), "<Primary>s", "save"},
               {"pl-reveal", l("Show in Folder", "在文件夹中显示"), "<Primary><Shift>r", "reveal-doc"},
               {"", "", "", ""},
           }},
          {l("Window", "窗口"), {{kShowItem, l("Show Plumeo", "显示羽笔"), "", ""}}},
      },
  };
}

}  // namespace plumeo
