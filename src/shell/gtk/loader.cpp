#include "shell/gtk/loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "util/log.h"

namespace plumeo::gtk {

std::optional<int> load_and_run_window(const std::vector<std::string>& files) {
  // Beside the real executable, through every link (bin/plumeo → lib/plumeo/
  // current/plumeo → VERSION/plumeo): each version loads its own module.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    logger("app")->warn("cannot find the window module: /proc/self/exe: {}", ec.message());
    return std::nullopt;
  }
  const std::string module = (exe.parent_path() / kModuleName).string();
  // Never unloaded: GTK and WebKit keep threads and handlers to the end.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    logger("app")->warn("cannot load the window module: {}", ::dlerror());
    return std::nullopt;
  }
  using Entry = int (*)(const std::vector<std::string>*);
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, kModuleEntry));
  if (!entry) {
    logger("app")->warn("the window module {} has no entry {}", module, kModuleEntry);
    return std::nullopt;
  }
  const int code = entry(&files);
  if (code == kNoDisplay) return std::nullopt;
  return code;
}

}  // namespace plumeo::gtk
