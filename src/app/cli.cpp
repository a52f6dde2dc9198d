#include "app/cli.h"
#include "app/cli_compile.h"
#include "app/cli_history.h"
#include "app/cli_stats.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/open_request.h"
#include "app/usage.h"
#include "edges.h"
#include "parse.h"
#include "proof/cli.h"
#include "shell/serve/serve.h"
#include "shell/serve/token.h"
#include "util/fsio.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
  std::cerr << "plumeo: " << message << '\n';
  return 1;
}

// Reads FILE as opening a document does and prints its tree; writes nothing.
int inspect(const std::string& arg) {
  const fs::path path(arg);
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return fail(arg + ": the path names no file");
  std::string error;
  const std::optional<std::string> text = read_text_file(arg, error);
  if (!text) return fail("cannot read " + arg + ": " + error);

  const Doc doc = parse_inner(*text, path.stem().string(), /*normalize=*/true);
  nlohmann::ordered_json out;
  out["rewritten"] = doc.rewritten;
  out["rolesRepaired"] = doc.roles_repaired;
  out["hadBom"] = doc.had_bom;
  out["text"] = serialize(doc);
  nlohmann::ordered_json& nodes = out["nodes"] = nlohmann::ordered_json::array();
  doc.walk(kRootId, [&](const Node& n) { nodes.push_back(node_json(n)); });
  nlohmann::ordered_json& edges = out["edges"] = nlohmann::ordered_json::array();
  for (const Edge& e : scan(doc)) edges.push_back(edge_json(e));
  std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  return 0;
}

// Browser mode's options after `serve`; nothing (and a message) when malformed.
std::optional<serve::ServeOptions> serve_options(int argc, char** argv, int first) {
  serve::ServeOptions o;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--open") {
      o.open = true;
    } else if (arg == "--port" && i + 1 < argc) {
      const std::string_view n = argv[++i];
      uint16_t port = 0;
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), port);
      o.port = port;
      if (ec != std::errc() || end != n.data() + n.size()) {
        std::cerr << "plumeo: --port takes a number from 0 to 65535\n";
        return std::nullopt;
      }
    } else if (!arg.starts_with("-") && o.open_path.empty()) {
      o.open_path = absolute_argument(arg);
    } else {
      std::cerr << help_text();
      return std::nullopt;
    }
  }
  if (const char* token = std::getenv("PLUMEO_TOKEN"); token && *token) {
    if (!serve::token_acceptable(token)) {
      std::cerr << "plumeo: PLUMEO_TOKEN may hold only letters, digits, '-', '.', '_' and '~'\n";
      return std::nullopt;
    }
    if (std::strlen(token) < serve::kMinTokenLength) {
      std::cerr << "plumeo: PLUMEO_TOKEN must be at least " << serve::kMinTokenLength
                << " characters long: a short token can be guessed\n";
      return std::nullopt;
    }
    o.token = token;
  }
  return o;
}

// `plumeo FILE…`: every argument a file, none an option.
bool only_files(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' || argv[i][0] == '\0') return false;
  return argc > 1;
}

// The display a window would open on, or nothing when none is set.
std::optional<std::string> display_name() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(name) + "=" + value;
  }
  return std::nullopt;
}

}  // namespace

int run_cli(int argc, char** argv, const WindowMain& window) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "--version") {
    std::cout << "plumeo " << PLUMEO_VERSION << '\n';
    return 0;
  }
  if (cmd == "--help" || cmd == "-h") {
    std::cout << help_text();
    return 0;
  }
  if (cmd == "inspect" && argc == 3) return inspect(argv[2]);
  if (cmd == "compile") return compile_main(argc, argv);
  if (cmd == "proof") return proof::proof_main(argc, argv);
  if (cmd == "stats") return stats_main(argc, argv);
  if (cmd == "history") return history_main(argc, argv);
  if (cmd == "serve") {
    const std::optional<serve::ServeOptions> o = serve_options(argc, argv, 2);
    return o ? serve::run_serve(*o) : 2;
  }
  const bool subcommand = cmd == "inspect" || cmd == "compile";
  if (argc == 1 || (!subcommand && only_files(argc, argv))) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) files.push_back(absolute_argument(argv[i]));
    std::cerr << not_opened_message(files);
    const std::optional<std::string> display = display_name();
    if (window && display) {
      if (const std::optional<int> code = window(files)) return *code;
      std::cerr << "plumeo: cannot open a window on " << *display << ": starting browser mode instead\n";
    } else if (!display) {
      std::cerr << "plumeo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): starting browser mode "
                   "instead; open the address below in a browser\n";
    }
    // Browser mode opens the first file and names the others to the page.
    std::optional<serve::ServeOptions> o = serve_options(std::min(argc, 2), argv, 1);
    if (o && !files.empty()) o->not_opened.assign(files.begin() + 1, files.end());
    return o ? serve::run_serve(*o) : 2;
  }
  std::cerr << help_text();
  return 2;
}

}  // namespace plumeo
