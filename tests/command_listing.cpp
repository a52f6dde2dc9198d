// Prints the real command table's names and declared arguments as one JSON
// object, {"doc_open": ["path", "outline?", "tab?"], …}, for
// tests/command_contract.mjs to hold against the page's table.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "browser_table.h"

int main() {
  // The table's modules start the local API, which writes into the configuration folder.
  std::string dir = (std::filesystem::temp_directory_path() / "plumeo-listing-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) setenv(var, dir.c_str(), 1);
  plumeo::Json out = plumeo::Json::object();
  {
    plumeo::testing::BrowserTable browser;
    for (const std::string& name : browser.table().names()) out[name] = browser.table().args_of(name);
  }
  std::cout << out.dump(1) << "\n";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
