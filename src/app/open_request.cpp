/*
 * Keeps at most one waiting path behind a mutex and hands it to the page once, and makes
 * command-line paths absolute.
 */
#include "app/open_request.h"

#include <filesystem>

namespace plumeo {

void OpenRequest::put(std::string path) {
  std::lock_guard lock(mu_);
  path_ = std::move(path);
}

std::optional<std::string> OpenRequest::take() {
  std::lock_guard lock(mu_);
  std::optional<std::string> out = std::move(path_);
  // A moved-from optional still holds a value, so without the reset the next take would return a
  // string again.
  path_.reset();
  return out;
}

void register_open_request_command(CommandTable& table, OpenRequest& request) {
  table.add("shell_take_open_file", [&request](const Json& args) -> Result<Json> {
    if (Result<Json> r = no_args(args, "struct TakeOpenFileArgs"); !r) return r;
    const std::optional<std::string> path = request.take();
    return path ? Json(*path) : Json(nullptr);
  });
}

std::string absolute_argument(const std::string& arg) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(arg, ec);
  // Purely textual: from /home/a, "../b.md" becomes "/home/b.md" and links stay unresolved.
  return ec ? arg : p.lexically_normal().string();
}

}  // namespace plumeo
