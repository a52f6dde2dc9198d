// The sidecar folder takes its document's privacy: a document kept from
// group and others keeps its journal, compiled copy, materials, ignore list,
// discarded versions and bundles from them too; one readable by others
// leaves every mode to the umask, as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "journal.h"
#include "materials/commands.h"
#include "proof/ignore.h"
#include "store/commands.h"
#include "store/compile_commands.h"
#include "store/external.h"
#include "store/rescue.h"
#include "testing.h"
#include "util/fsio.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using testing::id;
using store::Json;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Every folder and file under `root` (itself included) by its mode.
std::map<std::string, mode_t> modes_under(const std::string& root) {
  std::map<std::string, mode_t> out{{root, mode_of(root)}};
  for (const auto& e : fs::recursive_directory_iterator(root)) out[e.path().string()] = mode_of(e.path().string());
  return out;
}

class SidecarModes : public ::testing::TestWithParam<mode_t> {
 protected:
  // The document's folder and the data folder as a writer's usually are.
  void SetUp() override {
    old_umask_ = ::umask(022);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    old_data_ = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
  }
  void TearDown() override {
    ::umask(old_umask_);
    setenv("XDG_DATA_HOME", old_data_.c_str(), 1);
  }

  // Opens a document with the parameter's mode and makes every sidecar file.
  void make_everything(const std::string& doc) {
    testing::put(doc, "# Top <!-- vx:" + id(1) + " -->\n\n## A <!-- vx:" + id(2) + " -->\na body\n");
    ASSERT_EQ(::chmod(doc.c_str(), GetParam()), 0);
    Result<Json> opened = store::doc_open(state_, doc);
    ASSERT_TRUE(opened) << opened.error();
    uint64_t epoch = (*opened)["epoch"];
    ASSERT_TRUE(store::doc_compile(state_));                                    // journal, compile/
    ASSERT_TRUE(materials::material_collect(state_, {"quote", id(2), {}, {}, {}, {}, "a quote", {}}));
    ASSERT_TRUE(proof::ignore_add(doc, {"key"}));                               // proof-ignore.json
    const std::string discussion = *sidecar_dir(doc) + "/discussions/d.json";  // as the discussions write
    ASSERT_EQ(make_dirs(fs::path(discussion).parent_path().string()), 0);
    ASSERT_TRUE(atomic_write(discussion, "{}").ok());
    ASSERT_TRUE(store::node_set_body(state_, id(2), "unsaved\n", epoch));
    ASSERT_TRUE(store::doc_reload(state_, false));                              // discarded/
    epoch = (*store::doc_snapshot(state_))["epoch"];
    ASSERT_TRUE(store::node_set_body(state_, id(2), "held\n", epoch));
    ASSERT_TRUE(store::set_conflict_hold(state_, true, epoch));
    ASSERT_TRUE(store::doc_rescue_held(state_, {}, epoch));                    // a bundle in discarded/
  }

  mode_t old_umask_ = 0;
  std::string old_data_;
  testing::TempDir dir_;
  store::DocState state_;
};

TEST_P(SidecarModes, FollowTheDocument) {
  const bool closed = (GetParam() & 044) == 0;
  const std::string doc = dir_.file("essay.md");
  make_everything(doc);
  const auto modes = modes_under(*sidecar_dir(doc));
  for (const char* name : {"journal.jsonl", "compile/latest.md", "compile/map.json", "proof-ignore.json",
                           "materials", "discussions/d.json", "discarded"})
    EXPECT_TRUE(modes.contains(*sidecar_dir(doc) + "/" + name)) << name;
  size_t bundles = 0;
  for (const auto& [path, mode] : modes) {
    bundles += path.ends_with(".materials.json");
    const bool folder = fs::is_directory(fs::symlink_status(path));
    EXPECT_EQ(mode, folder ? (closed ? 0700 : 0755) : (closed ? 0600 : 0644)) << path;
  }
  EXPECT_EQ(bundles, 1u);
}

// A bundle that cannot go beside the document goes to the data folder's
// "rescued", which a private document's text closes.
TEST_P(SidecarModes, RescuedFolderFollowsTheDocument) {
  const bool closed = (GetParam() & 044) == 0;
  const std::string doc = dir_.file("essay.md");
  testing::put(doc, "# Top <!-- vx:" + id(1) + " -->\n");
  ASSERT_EQ(::chmod(doc.c_str(), GetParam()), 0);
  Result<Json> opened = store::doc_open(state_, doc);
  ASSERT_TRUE(opened) << opened.error();
  const uint64_t epoch = (*opened)["epoch"];
  fs::remove_all(*sidecar_dir(doc));
  testing::put(*sidecar_dir(doc), "a file where the sidecar folder should be");
  ASSERT_TRUE(store::set_conflict_hold(state_, true, epoch));
  Result<Json> kept = store::doc_rescue_held(state_, {}, epoch);
  ASSERT_TRUE(kept) << kept.error();
  const std::string rescued = std::string(std::getenv("XDG_DATA_HOME")) + "/plumeo/rescued";
  ASSERT_EQ(kept->get<std::string>().rfind(rescued + "/", 0), 0u) << *kept;
  EXPECT_EQ(mode_of(rescued), closed ? 0700 : 0755);
  EXPECT_EQ(mode_of(kept->get<std::string>()), closed ? 0600 : 0644);
}

// A sidecar folder an older run left open to others is closed when its
// private document is opened; a public document's is left as it is.
TEST_P(SidecarModes, OpeningClosesAnOpenSidecar) {
  const bool closed = (GetParam() & 044) == 0;
  const std::string doc = dir_.file("essay.md");
  testing::put(doc, "# Top <!-- vx:" + id(1) + " -->\n");
  ASSERT_EQ(::chmod(doc.c_str(), GetParam()), 0);
  ASSERT_EQ(::mkdir(sidecar_dir(doc)->c_str(), 0755), 0);
  ASSERT_TRUE(store::doc_open(state_, doc));
  EXPECT_EQ(mode_of(*sidecar_dir(doc)), closed ? 0700 : 0755);
}

INSTANTIATE_TEST_SUITE_P(Documents, SidecarModes, ::testing::Values(0600, 0644, 0640),
                         [](const auto& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "mode%o", static_cast<unsigned>(info.param));
                           return std::string(name);
                         });

}  // namespace
}  // namespace plumeo
