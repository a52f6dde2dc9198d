// A document the writer asked to open from outside the page: `plumeo FILE`,
// `plumeo serve FILE`, or a file handed to the running window by a second
// launch. The shell puts it here and tells the page ("open-file"); the page
// takes it through `shell_take_open_file`, at boot and on the event, so a
// request made before the page listens is not lost and none is opened twice.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"

namespace plumeo {

// One document is open at a time: of several files asked for at once the
// first opens and the others are kept, to tell the writer they were not.
class OpenRequest {
 public:
  // A later request replaces one the page has not taken yet.
  void put(std::string path, std::vector<std::string> not_opened = {});
  std::optional<std::string> take();
  std::vector<std::string> take_not_opened();

 private:
  std::mutex mu_;
  std::optional<std::string> path_;
  std::vector<std::string> not_opened_;
};

// `shell_take_open_file`: the waiting path, or null; `shell_take_not_opened`:
// the files of the same request that were left out (an array, maybe empty).
// `request` must outlive the table.
void register_open_request_command(CommandTable& table, OpenRequest& request);

// What the command line says when it was given several files: which opens
// and which do not; empty for one file or none.
std::string not_opened_message(const std::vector<std::string>& files);

// A command-line file argument as an absolute path, resolved against the
// working folder (the page and the running instance have no other to use).
std::string absolute_argument(const std::string& arg);

}  // namespace plumeo
