/*
 * Decides from the first argument whether a command line runs a subcommand, starts a shell or is
 * malformed. run_subcommand answers an exit code for the first and last case and nothing for a
 * shell, and launch_files then gives the files to open. Subcommand names are tested before file
 * names, so a file called "stats" needs a path such as "./stats" to be opened.
 */
#include "app/cli.h"
#include "app/cli_compile.h"
#include "app/cli_history.h"
#include "app/cli_stats.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/open_request.h"
#include "app/usage.h"
#include "edges.h"
#include "parse.h"
#include "proof/cli.h"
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
  // Refuses paths such as "notes/" or "..", whose last component is empty or a directory name,
  // before any read is tried.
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
  // ordered_json keeps its members in a vector, so adding "edges" can move "nodes"; the `nodes`
  // reference must not be used from here on.
  nlohmann::ordered_json& edges = out["edges"] = nlohmann::ordered_json::array();
  for (const Edge& e : scan(doc)) edges.push_back(edge_json(e));
  // With the default handler, dump throws on text that is not valid UTF-8; `replace` prints a
  // substitute character instead.
  std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  return 0;
}

// `plumeo FILE…`: every argument a file, none an option.
bool only_files(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' || argv[i][0] == '\0') return false;
  return argc > 1;
}

}  // namespace

std::optional<int> run_subcommand(int argc, char** argv) {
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
  // `plumeo inspect a.md b.md` gets this far because its argument count is wrong; launch_files
  // refuses it, so it ends in the usage and 2.
  if (cmd == "serve" || launch_files(argc, argv)) return std::nullopt;
  std::cerr << help_text();
  return 2;
}

std::optional<std::vector<std::string>> launch_files(int argc, char** argv) {
  const bool subcommand = argc > 1 && (std::string_view(argv[1]) == "inspect" || std::string_view(argv[1]) == "compile");
  // Without arguments the answer is an empty list, which still means a launch; nothing means the
  // line is not one.
  if (argc != 1 && (subcommand || !only_files(argc, argv))) return std::nullopt;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.push_back(absolute_argument(argv[i]));
  return files;
}

}  // namespace plumeo
