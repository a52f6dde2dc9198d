// Request bodies against the command table, as browser mode hands them on:
// the first byte picks a command, the rest is its body, JSON or not. Nothing
// crashes, every answer is an envelope, and a body is refused before it is
// built when it nests too deep. The process works in a folder of its own;
// bodies naming a path outside it are parsed but not run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/core.h"
#include "app/shell_commands.h"
#include "shell/serve/facilities.h"
#include "util/json.h"

namespace {

using plumeo::Json;

class NullSink : public plumeo::EventSink {
 public:
  void emit(const std::string&, const nlohmann::ordered_json&) override {}
};

// Commands that end the process's handshake or start other programs.
bool skipped(const std::string& name) {
  return name.starts_with("exit_") || name.starts_with("discussion_") || name == "doc_export";
}

// True when a string in `v` could name a place outside the working folder.
bool escapes(const Json& v) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    return s.find('/') != std::string::npos || s.find("..") != std::string::npos || s.starts_with("~");
  }
  if (v.is_object()) {
    for (const auto& [k, child] : v.items())
      if (k.find('/') != std::string::npos || escapes(child)) return true;
  }
  if (v.is_array()) {
    for (const Json& child : v)
      if (escapes(child)) return true;
  }
  return false;
}

struct World {
  NullSink sink;
  plumeo::serve::BrowserFacilities facilities;
  plumeo::Core* core = nullptr;
  std::vector<std::string> names;

  World() {
    char tmpl[] = "/tmp/plumeo-ipc-fuzz-XXXXXX";
    const std::string dir = mkdtemp(tmpl) ? tmpl : "";
    if (dir.empty() || chdir(dir.c_str()) != 0) std::abort();
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) setenv(var, dir.c_str(), 1);
    std::ofstream("essay.md") << "# Essay\n\n## One\n\ntext\n";
    core = new plumeo::Core(sink, [] {});  // lives as long as the process
    plumeo::register_shell_commands(core->commands(), facilities);
    for (const std::string& n : core->commands().names())
      if (!skipped(n)) names.push_back(n);
  }
};

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size == 0) return 0;
  const std::string& name = world.names[data[0] % world.names.size()];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  plumeo::Result<Json> args = body.empty() ? plumeo::Result<Json>(Json::object()) : plumeo::parse_body(body);
  if (!args) {
    if (args.error() != "the body is not JSON" && !args.error().starts_with("the body nests deeper than "))
      fail("refusal", args.error());
    return 0;
  }
  if (escapes(*args)) return 0;
  const Json answer = plumeo::envelope(world.core->commands().call(name, *args));
  if (answer.size() != 1 || !(answer.contains("ok") || (answer.contains("err") && answer["err"].is_string())))
    fail("not an envelope", answer.dump());
  (void)plumeo::compact_json(answer);  // what the transport sends must be writable
  return 0;
}
