// The native menu as data: submenus, item ids, labels by language, GTK
// accelerators and the "menu-cmd" payload each item sends. The window shell
// turns it into a menu bar; the labels follow the system locale.
#pragma once

#include <string>
#include <vector>

namespace plumeo {

struct MenuItem {
  std::string id;       // empty for a separator
  std::string label;
  std::string accel;    // GTK accelerator, e.g. "<Primary><Shift>w"; empty for none
  std::string payload;  // the "menu-cmd" payload; empty when the item sends none
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

struct Menu {
  std::string product;  // the application submenu's and the window's title
  std::vector<Submenu> submenus;
};

// The locale that names the menu language: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty.
std::string menu_locale();
// Chinese when the locale, lower-cased, begins with "zh".
bool is_chinese(const std::string& locale);

Menu build_menu(bool chinese);

// Item ids the shell handles itself besides the "menu-cmd" items.
inline constexpr const char* kShowItem = "pl-show";
inline constexpr const char* kQuitItem = "pl-quit";

}  // namespace plumeo
