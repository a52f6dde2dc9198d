/*
 * Gives the tests numbered ids, whole-file reads and writes, temporary folders and a check that a
 * tree survives being written and read again. Before the tests run, it also points the XDG folders
 * into a temporary one.
 */
#include "testing.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "parse.h"

namespace plumeo::testing {

// Always 26 characters; only the last two digits of n count, so id(100) equals id(0).
std::string id(int n) {
  std::string s = "01ARZ3NDEKTSV4RRFFQ69G5F";
  s += static_cast<char>('0' + n / 10 % 10);
  s += static_cast<char>('0' + n % 10);
  return s;
}

// A missing file reads as empty.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const std::string& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string tree_diff(const Doc& a, const Doc& b) {
  if (a.size() != b.size())
    return "node count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  std::string diff;
  a.for_each([&](const Node& n) {
    // The walk cannot be stopped, so after the first difference the remaining nodes are skipped.
    if (!diff.empty()) return;
    const Node* m = b.get(n.id);
    if (!m) diff = "missing " + n.id;
    else if (!(n == *m)) diff = "node " + n.id + ": " + node_json(n).dump() + " vs " + node_json(*m).dump() +
                                "\nheading " + n.heading_line.str() + " vs " + m->heading_line.str();
  });
  return diff;
}

::testing::AssertionResult canonical(const Doc& doc, std::string_view root_title) {
  if (const Status sound = doc.check_invariants(); !sound)
    return ::testing::AssertionFailure() << "invariant: " << sound.error();
  const std::string text = serialize(doc);
  const Doc again = parse_inner(text, root_title, false);
  // A tree in written form needs no repair when it is read back.
  if (again.rewritten || again.roles_repaired)
    return ::testing::AssertionFailure() << "re-read changed the text:\n" << text;
  if (std::string d = tree_diff(doc, again); !d.empty())
    return ::testing::AssertionFailure() << "re-read differs: " << d << "\ntext:\n" << text;
  if (serialize(again) != text) return ::testing::AssertionFailure() << "second write differs";
  return ::testing::AssertionSuccess();
}

TempDir::TempDir() {
  // mkdtemp fills in the X's in place, so it needs a writable buffer. On failure the path stays
  // empty and the destructor removes nothing.
  std::string tmpl = (std::filesystem::temp_directory_path() / "plumeo-test-XXXXXX").string();
  path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

namespace {

// No test may touch the real home: the configuration and data folders point
// into a temporary folder for the whole run.
class XdgEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_.path() + "/data").c_str(), 1);
  }

 private:
  TempDir dir_;
};

// Runs during static initialization; gtest owns and deletes the environment.
[[maybe_unused]] const auto* const kXdg = ::testing::AddGlobalTestEnvironment(new XdgEnvironment);

}  // namespace
}  // namespace plumeo::testing
