/*
 * Keeps the path to open, and the paths that were not opened, until the page fetches them by
 * command. Each take empties what it returns, so a request is delivered once.
 */
#include "app/open_request.h"

#include <filesystem>
#include <utility>

namespace plumeo {

// Replaces both values under one lock; an earlier request not yet taken is lost.
void OpenRequest::put(std::string path, std::vector<std::string> not_opened) {
  std::lock_guard lock(mu_);
  path_ = std::move(path);
  not_opened_ = std::move(not_opened);
}

std::vector<std::string> OpenRequest::take_not_opened() {
  std::lock_guard lock(mu_);
  return std::exchange(not_opened_, {});
}

std::optional<std::string> OpenRequest::take() {
  std::lock_guard lock(mu_);
  std::optional<std::string> out = std::move(path_);
  // Moving from an optional leaves it engaged, so without the reset the next take would return a
  // leftover string.
  path_.reset();
  return out;
}

// The handlers keep a reference, so request must outlive the table.
void register_open_request_command(CommandTable& table, OpenRequest& request) {
  table.add("shell_take_open_file", {}, [&request](const Json& args) -> Result<Json> {
    if (Result<Json> r = no_args(args, "struct TakeOpenFileArgs"); !r) return r;
    const std::optional<std::string> path = request.take();
    return path ? Json(*path) : Json(nullptr);
  });
  table.add("shell_take_not_opened", {}, [&request](const Json& args) -> Result<Json> {
    if (Result<Json> r = no_args(args, "struct TakeNotOpenedArgs"); !r) return r;
    Json out = Json::array();
    for (const std::string& path : request.take_not_opened()) out.push_back(path);
    return out;
  });
}

std::string not_opened_message(const std::vector<std::string>& files) {
  if (files.size() < 2) return "";
  std::string out = "plumeo: one document is open at a time: opening " + files[0] + "; not opened:";
  // For files a, b and c the message says opening a; not opened: b, c.
  for (size_t i = 1; i < files.size(); ++i) out += (i > 1 ? ", " : " ") + files[i];
  return out + "\n";
}

std::string absolute_argument(const std::string& arg) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(arg, ec);
  // Normalizing is purely textual: /x/../y/a becomes /y/a. On an error the argument is returned
  // unchanged.
  return ec ? arg : p.lexically_normal().string();
}

}  // namespace plumeo
