/*
 * Checks how requested paths and headers are turned into files and byte spans: folder grants,
 * percent decoding, range headers, and the lookup of front-end files with their content types. The
 * tests are independent of each other. Those that need files build a small tree in a temporary
 * folder, with forbidden files that really exist, so that a refusal cannot be put down to a
 * missing file.
 */
#include "app/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/serve/files.h"
#include "testing.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;

TEST(AssetScope, ServesOnlyRegularFilesInsideGrantedFolders) {
  testing::TempDir dir;
  // Made canonical first, so the only symlinks in the paths below are the ones the test creates.
  const std::string root = fs::canonical(dir.path()).string();
  fs::create_directories(root + "/doc/img");
  fs::create_directories(root + "/doc-other");
  fs::create_directories(root + "/secret");
  for (const char* f : {"/doc/img/a.png", "/doc-other/b.png", "/secret/key.txt", "/doc/x.md"})
    std::ofstream(root + f) << "x";
  // Both links sit inside the folder granted below but lead out of it, so comparing the path text
  // alone would let them through.
  fs::create_symlink(root + "/secret/key.txt", root + "/doc/img/link.png");
  fs::create_symlink(root + "/secret", root + "/doc/secret-dir");

  AssetScope scope;
  EXPECT_FALSE(scope.resolve(root + "/doc/x.md"));  // nothing granted yet
  // Grants /doc by a roundabout spelling with dot-dot and a trailing slash; the cases then use the
  // plain spelling, so the two must be matched as the same folder.
  ASSERT_TRUE(scope.grant(root + "/doc/img/../").ok());

  struct Case {
    std::string path;
    bool served;
  };
  const Case cases[] = {
      {root + "/doc/x.md", true},
      {root + "/doc/img/a.png", true},
      {root + "/doc/img/../x.md", true},
      {root + "/doc/../secret/key.txt", false},  // dot-dot out of the folder
      {root + "/doc/img/link.png", false},       // a link to a file outside
      {root + "/doc/secret-dir/key.txt", false},  // a link to a folder outside
      {root + "/doc-other/b.png", false},        // a sibling sharing the prefix
      {root + "/doc/img", false},                // a folder, not a file
      {root + "/doc/missing.png", false},
      {"doc/x.md", false},                       // relative
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(scope.resolve(c.path).has_value(), c.served) << c.path;

  // A grant needs an existing folder: a missing path and a regular file are both refused.
  EXPECT_FALSE(scope.grant(root + "/nowhere").ok());
  EXPECT_FALSE(scope.grant(root + "/doc/x.md").ok());
}

TEST(PercentDecode, DecodesEscapesAndRefusesMalformedOnes) {
  EXPECT_EQ(percent_decode("%2Fhome%2Fa%20b.png"), "/home/a b.png");
  // Lowercase hex digits work too, and the three decoded bytes together form one UTF-8 character.
  EXPECT_EQ(percent_decode("%e7%be%bd.png"), "羽.png");
  EXPECT_EQ(percent_decode("/plain"), "/plain");
  for (const char* bad : {"%", "%2", "%zz", "a%0"}) EXPECT_FALSE(percent_decode(bad)) << bad;
  EXPECT_FALSE(percent_decode("/a%00b"));  // NUL would cut the path short
}

// Both ends of a range are inclusive, so 2-4 gives offset 2 and length 4 - 2 + 1 = 3. A suffix
// counts from the end: -3 of 10 bytes starts at 7, and -30 is cut to the whole file but stays a
// part. A start at or past the size is unsatisfiable, while a header that cannot be parsed falls
// back to the whole file.
TEST(ByteRange, ServesOneRangeClampedToTheFile) {
  using K = ByteRange::Kind;
  struct Case {
    const char* header;
    uint64_t size;
    K kind;
    uint64_t offset, length;
  };
  const Case cases[] = {
      {"", 10, K::kWhole, 0, 10},
      {"bytes=0-0", 10, K::kPart, 0, 1},
      {"bytes=2-4", 10, K::kPart, 2, 3},
      {"bytes=7-", 10, K::kPart, 7, 3},
      {"bytes=8-1000", 10, K::kPart, 8, 2},
      {"bytes=-3", 10, K::kPart, 7, 3},
      {"bytes=-30", 10, K::kPart, 0, 10},
      {"bytes=10-", 10, K::kUnsatisfiable, 0, 0},
      {"bytes=-0", 10, K::kUnsatisfiable, 0, 0},
      {"bytes=0-", 0, K::kUnsatisfiable, 0, 0},
      {"bytes=5-2", 10, K::kWhole, 0, 10},  // invalid: ignored
      {"bytes=0-1,4-5", 10, K::kWhole, 0, 10},  // several: the whole file
      {"bytes=a-b", 10, K::kWhole, 0, 10},
      {"items=0-1", 10, K::kWhole, 0, 10},
      {"bytes=99999999999999999999999-", 10, K::kWhole, 0, 10},
      {"bytes=629145596-", uint64_t{600} << 20, K::kPart, 629145596, 4},
  };
  for (const Case& c : cases) {
    const ByteRange r = byte_range(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // An unsatisfiable range has no meaningful span, so the zeros in those rows are not compared.
    if (c.kind != K::kUnsatisfiable) {
      EXPECT_EQ(std::pair(r.offset, r.length), std::pair(c.offset, c.length)) << c.header;
    }
  }
}

TEST(UiFile, StaysInsideTheBuiltFrontEnd) {
  testing::TempDir dir;
  const std::string root = fs::canonical(dir.path()).string();
  fs::create_directories(root + "/dist/assets");
  std::ofstream(root + "/dist/index.html") << "<html>";
  std::ofstream(root + "/dist/assets/app.js") << "x";
  std::ofstream(root + "/outside.txt") << "x";
  const std::string dist = root + "/dist";

  EXPECT_EQ(serve::ui_file(dist, "/"), dist + "/index.html");
  EXPECT_EQ(serve::ui_file(dist, "/assets/app.js"), dist + "/assets/app.js");
  // Paths are refused by their form as well as by where they lead: /./index.html and
  // /assets//app.js would reach existing files inside dist. A folder, a missing file and a path
  // without its leading slash fail too.
  for (const char* bad : {"/../outside.txt", "/assets/../../outside.txt", "/assets//app.js", "/./index.html",
                          "/assets", "/missing.js", "assets/app.js"})
    EXPECT_FALSE(serve::ui_file(dist, bad)) << bad;

  // The extension is matched without regard to case, and a name without one gets the generic
  // binary type.
  EXPECT_EQ(serve::content_type("a/app.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(serve::content_type("x.woff2"), "font/woff2");
  EXPECT_EQ(serve::content_type("noext"), "application/octet-stream");
}

}  // namespace
}  // namespace plumeo
