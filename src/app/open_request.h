// A document the writer asked to open from outside the page: `plumeo FILE`,
// `plumeo serve FILE`, or a file handed to the running window by a second
// launch. The shell puts it here and tells the page ("open-file"); the page
// takes it through `shell_take_open_file`, at boot and on the event, so a
// request made before the page listens is not lost and none is opened twice.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "app/commands.h"

namespace plumeo {

class OpenRequest {
 public:
  // A later request replaces one the page has not taken yet.
  void put(std::string path);
  std::optional<std::string> take();

 private:
  std::mutex mu_;
  std::optional<std::string> path_;
};

// `shell_take_open_file`: the waiting path, or null; `request` must outlive the table.
void register_open_request_command(CommandTable& table, OpenRequest& request);

// A command-line file argument as an absolute path, resolved against the
// working folder (the page and the running instance have no other to use).
std::string absolute_argument(const std::string& arg);

}  // namespace plumeo
