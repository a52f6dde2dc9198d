#include "app/cli.h"

#include <filesystem>
#include <iostream>
#include <string>

#include "edges.h"
#include "parse.h"
#include "util/fsio.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: plumeo inspect FILE    print the document tree of a Markdown file as JSON\n"
    "       plumeo --version\n";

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
  const std::optional<std::string> text = read_file(arg, error);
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

}  // namespace

int run_cli(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "--version") {
    std::cout << "plumeo " << PLUMEO_VERSION << '\n';
    return 0;
  }
  if (cmd == "inspect" && argc == 3) return inspect(argv[2]);
  std::cerr << kUsage;
  return 2;
}

}  // namespace plumeo
