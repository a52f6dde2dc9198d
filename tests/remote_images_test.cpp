/*
 * Checks that permission to load web pictures is kept per document path in a JSON file, and that
 * an image's type is told from its leading bytes. The choice tests go through set, then allowed,
 * then the raw file, so both the answers and the stored form are pinned.
 */
#include "app/remote_images.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing.h"

namespace plumeo {
namespace {

using testing::put;
using testing::slurp;
using testing::TempDir;

TEST(RemoteImageChoices, EachDocumentIsAllowedOnlyByItsOwnChoice) {
  TempDir dir;
  const std::string file = dir.file("remote-images.json");
  RemoteImageChoices choices(file);
  EXPECT_FALSE(choices.allowed("/a/essay.md")) << "no file allows nothing";

  ASSERT_TRUE(choices.set("/a/essay.md", true));
  EXPECT_TRUE(choices.allowed("/a/essay.md"));
  EXPECT_FALSE(choices.allowed("/a/other.md"));
  // The allowed path is a prefix of this one, so only a whole-path match passes.
  EXPECT_FALSE(choices.allowed("/a/essay.md.bak"));
  ASSERT_TRUE(choices.set("/a/other.md", true));
  ASSERT_TRUE(choices.set("/a/essay.md", true));  // twice: listed once
  // Array order counts in this comparison: the repeated set neither adds a second entry nor moves
  // the first behind the other.
  EXPECT_EQ(nlohmann::json::parse(slurp(file)), (nlohmann::json{{"allowed", {"/a/essay.md", "/a/other.md"}}}));

  // Another instance reads the same file: two windows agree.
  ASSERT_TRUE(RemoteImageChoices(file).set("/a/essay.md", false));
  // This instance was built before the other wrote, so an answer remembered from its own earlier
  // set would fail here.
  EXPECT_FALSE(choices.allowed("/a/essay.md"));
  EXPECT_TRUE(choices.allowed("/a/other.md"));
}

TEST(RemoteImageChoices, DamagedFileAllowsNothingAndIsRewrittenWhole) {
  TempDir dir;
  const std::string file = dir.file("remote-images.json");
  // Two of these hold the queried path in the wrong JSON shape, so finding its text is not enough
  // to allow it.
  for (const char* damaged : {"{", "[\"/a/essay.md\"]", "{\"allowed\": \"/a/essay.md\"}", ""}) {
    put(file, damaged);
    RemoteImageChoices choices(file);
    EXPECT_FALSE(choices.allowed("/a/essay.md")) << damaged;
    ASSERT_TRUE(choices.set("/b/new.md", true)) << damaged;
    EXPECT_EQ(nlohmann::json::parse(slurp(file)), (nlohmann::json{{"allowed", {"/b/new.md"}}})) << damaged;
  }
}

TEST(RemoteImageChoices, AWriteThatFailsSaysSo) {
  TempDir dir;
  // The parent folder is never created, which makes the write fail.
  RemoteImageChoices choices(dir.file("missing-folder/remote-images.json"));
  Result<bool> r = choices.set("/a/essay.md", true);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("cannot remember the choice for web pictures: ")) << r.error();
}

TEST(SniffImageType, NamesPicturesByTheirFirstBytes) {
  using namespace std::string_literals;  // the fixtures hold NUL bytes
  // WAVE shares the RIFF start with WebP, so bytes 8 to 11 must decide. The AVIF literal is split
  // because \x1c would otherwise absorb the f of ftyp as a hex digit.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
      {"\xff\xd8\xff\xe0\0\x10JFIF"s, "image/jpeg"},
      {"GIF89a\x01\0\x01\0"s, "image/gif"},
      {"GIF87a"s, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"\0\0\0\x1c" "ftypavif"s, "image/avif"},
      {"BM\x3a\0\0\0"s, "image/bmp"},
      {"\0\0\1\0\1\0"s, "image/x-icon"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"s, "image/svg+xml"},
      {"\xef\xbb\xbf\n  <?xml version=\"1.0\"?>\n<svg/>"s, "image/svg+xml"},
      {"<!doctype html><html><body>hello</body></html>"s, std::nullopt},
      {"{\"error\": \"not found\"}"s, std::nullopt},
      {"GIF8"s, std::nullopt},
      {"RIFF\x24\0\0\0WAVE"s, std::nullopt},
      {""s, std::nullopt},
  };
  for (const auto& [bytes, type] : cases) EXPECT_EQ(sniff_image_type(bytes), type) << ::testing::PrintToString(bytes);
}

}  // namespace
}  // namespace plumeo
