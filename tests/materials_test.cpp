// The material record and the materials folder: the id rule, the file
// format, the summary, scanning a folder that holds things we did not put
// there, and writes that never leave the folder.
#include "materials/material.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing.h"

namespace plumeo::materials {
namespace {

namespace fs = std::filesystem;
using testing::put;
using testing::slurp;

// Makes a valid record of kind quote that the tests then change. Fields not assigned here keep
// their defaults, so a test sets or resets just what it is about. Both timestamps share one value.
MaterialFile quote(const std::string& id) {
  MaterialFile m;
  m.id = id;
  m.anchor = "N1";
  m.anchor_title = "Intro";
  m.kind = "quote";
  m.created_at = m.updated_at = "2024-05-01T09:03:07Z";
  m.text = "to be";
  return m;
}

// The rows pin the rule from both sides: 64 characters pass and 65 fail, letters, digits, hyphen
// and underscore pass, while a dot, a slash, a space, a non-ASCII letter or an empty id fails. An
// id becomes a file name, so a dot or slash let through could change the extension or leave the
// folder.
TEST(MaterialRecord, IdRule) {
  struct Case {
    std::string id;
    bool ok;
  } cases[] = {
      {std::string(64, 'a'), true}, {std::string(65, 'a'), false}, {"01HZX-ab_9", true}, {"", false},
      {"a.json", false},            {"a/b", false},                 {"..", false},       {"é", false},
      {"a b", false},               {"/etc/passwd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checked_id(c.id).ok(), c.ok) << c.id;
    // The error is read on accepted ids as well, so error() on a success has to return an empty
    // string.
    EXPECT_EQ(checked_id(c.id).error(), c.ok ? "" : "invalid material id") << c.id;
  }
}

// The expected text fixes the layout byte for byte: two-space indent, note before the timestamps,
// text last and no newline after the closing brace.
TEST(MaterialRecord, FileTextKeepsKeyOrderAndOmitsAbsentKeys) {
  MaterialFile m = quote("Q1");
  m.note = "mine";
  EXPECT_EQ(serialize(m),
            "{\n"
            "  \"id\": \"Q1\",\n"
            "  \"anchor\": \"N1\",\n"
            "  \"anchor_title\": \"Intro\",\n"
            "  \"kind\": \"quote\",\n"
            "  \"note\": \"mine\",\n"
            "  \"created_at\": \"2024-05-01T09:03:07Z\",\n"
            "  \"updated_at\": \"2024-05-01T09:03:07Z\",\n"
            "  \"text\": \"to be\"\n"
            "}");
  // Second half: a record with many optional fields set has to come back equal after serialize and
  // parse, so a field handled by just one of the two shows up as a difference.
  MaterialFile full = quote("F1");
  full.kind = "file";
  full.note = full.url = full.title = full.excerpt = full.cite = "x";
  full.blob = "blobs/F1.png";
  full.filename = "a.png";
  full.mime = "image/png";
  // 1 << 40 is 1099511627776, too large for 32 bits, so a narrowing on the way out or back would
  // break the comparison.
  full.bytes = uint64_t{1} << 40;
  Result<MaterialFile> again = parse(serialize(full));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, full);
}

// The error column holds a prefix, not the whole message. Rows with just "bad material file: "
// leave the wording of syntax errors open, while the type errors are spelled out.
TEST(MaterialRecord, Reading) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: reads
  } cases[] = {
      {R"({"id":"a","anchor":"N","kind":"link"})", nullptr},
      {R"({"kind":"x","anchor":"N","id":"a","extra":[1,{"y":2}],"note":null})", nullptr},
      {"{\"id\":\"a\",\"anchor\":\"N\",\"kind\":\"link\"}\n  \t", nullptr},
      {R"({"id":"a","anchor":"N"})", "bad material file: missing field `kind`"},
      {R"({"id":"a","anchor":"N","kind":"link","bytes":"12"})",
       "bad material file: invalid type: string \"12\", expected u64"},
      {R"({"id":"a","anchor":7,"kind":"link"})", "bad material file: invalid type: integer `7`, expected a string"},
      {R"(["id"])", "bad material file: invalid type: sequence, expected struct MaterialFile"},
      {R"({"id":"a","anchor":"N","kind":"link"} x)", "bad material file: "},
      {"not json", "bad material file: "},
      {"", "bad material file: "},
  };
  for (const Case& c : cases) {
    Result<MaterialFile> m = parse(c.text);
    // A row that reads must also give defaults: a missing anchor_title or created_at becomes an
    // empty string, and a note that is null or missing is absent. Unknown keys such as "extra" are
    // skipped, and white space after the object is accepted.
    if (!c.error) {
      ASSERT_TRUE(m) << c.text << ": " << m.error();
      EXPECT_EQ(m->anchor_title, "") << c.text;
      EXPECT_EQ(m->created_at, "") << c.text;
      EXPECT_FALSE(m->note) << c.text;
      continue;
    }
    ASSERT_FALSE(m) << c.text;
    EXPECT_TRUE(m.error().starts_with(c.error)) << c.text << ": " << m.error();
  }
}

TEST(MaterialRecord, FirstLineAndClean) {
  // One character over the limit of 90, so it is cut to 90 and gets an ellipsis; the row with
  // exactly 90 stays whole.
  const std::string line91(91, 'x');
  struct Case {
    std::string text;
    size_t n;
    std::string want;
  } cases[] = {
      {"  \n  word  \nnext", 90, "word"},
      {" \n\t\n  \n", 90, ""},
      {"", 90, ""},
      {line91, 90, std::string(90, 'x') + "…"},
      {std::string(90, 'x'), 90, std::string(90, 'x')},
      {"\u3000全角空格\u3000", 90, "全角空格"},
      {"汉字汉字", 3, "汉字汉…"},
  };
  // The limit counts characters, not bytes: with n = 3, four Chinese characters of three bytes
  // each keep the first three and gain the ellipsis. Blank lines are skipped before the first line
  // is chosen, and the ideographic space is trimmed like an ASCII one.
  for (const Case& c : cases) EXPECT_EQ(first_line(c.text, c.n), c.want) << c.text;

  // clean trims the ends but keeps inner spaces, and turns a text of nothing but white space into
  // an absent value, the same result as for an absent input.
  EXPECT_EQ(clean(std::string(" \n a b \t")), "a b");
  EXPECT_EQ(clean(std::string(" \n ")), std::nullopt);
  EXPECT_EQ(clean(std::nullopt), std::nullopt);
}

// The extension comes without its dot and matches in either case. An unlisted, empty or compound
// one such as "tar.gz" falls back to application/octet-stream.
TEST(MaterialRecord, MimeTable) {
  struct Case {
    const char* ext;
    const char* mime;
  } cases[] = {
      {"JPG", "image/jpeg"}, {"jpeg", "image/jpeg"},   {"Mp4", "audio/mp4"},  {"m4a", "audio/mp4"},
      {"md", "text/plain"},  {"markdown", "text/plain"}, {"svg", "image/svg+xml"}, {"AIFF", "audio/aiff"},
      {"caf", "audio/x-caf"}, {"pdf", "application/pdf"}, {"docx", "application/octet-stream"},
      {"", "application/octet-stream"}, {"tar.gz", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime_for(c.ext), c.mime) << c.ext;
}

TEST(MaterialRecord, Summary) {
  MaterialFile link = quote("L1");
  link.kind = "link";
  link.text.reset();
  // A blank title does not count as one, so the summary title falls back to the first line of the
  // url. The url field itself is passed on uncut.
  link.title = "  ";
  link.url = "https://example.com/a\nsecond";
  link.note = "\n first \nsecond";
  Json j = meta_of(link, "/d/essay.vx/materials");
  EXPECT_EQ(j["title"], "https://example.com/a");
  EXPECT_EQ(j["note"], "first");
  EXPECT_EQ(j["detail"], nullptr);
  EXPECT_EQ(j["url"], "https://example.com/a\nsecond");  // whole

  // A quote takes its title from its text; with no note and no blob, those entries are null.
  const Json q = meta_of(quote("Q1"), "/d");
  EXPECT_EQ(q["title"], "to be");
  EXPECT_EQ(q["detail"], nullptr);
  EXPECT_EQ(q["note"], nullptr);
  EXPECT_EQ(q["blobPath"], nullptr);

  MaterialFile file = quote("F1");
  file.kind = "file";
  file.text.reset();
  file.blob = "blobs/F1.pdf";
  file.filename = "paper.pdf";
  file.mime = "application/pdf";
  file.bytes = 42;
  const Json f = meta_of(file, "/d/essay.vx/materials");
  // Comparing the whole dump fixes key order and names, and shows that absent values are written
  // as null here, whereas serialize leaves their keys out. blobPath is the folder joined with the
  // record's blob.
  EXPECT_EQ(f.dump(), R"({"id":"F1","kind":"file","anchor":"N1","anchorTitle":"Intro",)"
                      R"("updatedAt":"2024-05-01T09:03:07Z","note":null,"title":"paper.pdf","detail":null,)"
                      R"("url":null,"mode":null,"live":null,"turns":null,"mime":"application/pdf","bytes":42,)"
                      R"("blobPath":"/d/essay.vx/materials/blobs/F1.pdf"})");
  // A kind without a title rule gets an empty title, although the filename is still set.
  file.kind = "video";
  EXPECT_EQ(meta_of(file, "/d")["title"], "");
  // A blob path that leads out of the folder yields null instead of a path. "blobs/../../x" starts
  // inside but resolves to one level above the folder.
  for (const char* outside : {"../../secret.txt", "/etc/passwd", "blobs/../../x"}) {
    file.blob = outside;
    EXPECT_EQ(meta_of(file, "/d")["blobPath"], nullptr) << outside;
  }
}

// The materials folder sits inside the temporary directory, not at its top, so tests can place
// files next to it and see whether anything reaches out. GoogleTest builds a new fixture for each
// test.
class MaterialFolder : public ::testing::Test {
 protected:
  std::string folder() const { return dir_.file("materials"); }
  // Joins the name as given, extension included, so tests can plant entries that write_material
  // would not create.
  std::string at(std::string_view name) const { return folder() + "/" + std::string(name); }
  void SetUp() override { fs::create_directories(folder()); }

  testing::TempDir dir_;
};

TEST_F(MaterialFolder, ScanListsOnlyValidMaterialsNamedByTheirId) {
  ASSERT_TRUE(write_material(folder(), quote("good")));
  // This record is valid and its id matches the link name used below, so being a symbolic link is
  // the one thing that keeps it out of the scan.
  put(dir_.file("outside.json"), serialize(quote("lured")));
  // deep.json holds 1048576 opening brackets: a parser that recurses per level could run out of
  // stack, so it has to fail with an error instead. typed.json is sound JSON, but bytes is
  // negative.
  struct Entry {
    const char* name;
    std::string content;
  } entries[] = {
      {"x.json", serialize(quote("y"))},        // another id than its name
      {"notes.JSON", serialize(quote("notes"))},  // the extension is case-sensitive
      {"s.json.tmp~", serialize(quote("s"))},
      {"bad.json", "{\"id\":\"bad\""},
      {"typed.json", R"({"id":"typed","anchor":"N","kind":"link","bytes":-1})"},
      {"deep.json", std::string(1 << 20, '[')},
  };
  for (const Entry& e : entries) put(at(e.name), e.content);
  fs::create_symlink(dir_.file("outside.json"), at("lured.json"));
  // Opening a FIFO for reading normally blocks until a writer opens it, and none does here.
  ASSERT_EQ(mkfifo(at("fifo.json").c_str(), 0600), 0);  // must not hang the scan
  fs::create_directory(at("dir.json"));

  const std::vector<MaterialFile> seen = scan(folder());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, "good");
  // A folder that does not exist gives an empty list; the return type has no place for an error.
  EXPECT_TRUE(scan(dir_.file("missing")).empty());

  // Reads the same entries by id, where the reason for a refusal is reported. "../outside" names a
  // file that exists, yet the id rule refuses it.
  struct Read {
    const char* id;
    const char* error;
  } reads[] = {
      {"good", nullptr},
      {"x", "material id mismatch (file does not match its name)"},
      {"bad", "bad material file: "},
      {"deep", "bad material file: "},
      {"missing", "cannot read material: "},
      {"lured", "cannot read material: "},
      {"fifo", "cannot read material: "},
      {"../outside", "invalid material id"},
  };
  for (const Read& r : reads) {
    Result<MaterialFile> m = read_material(folder(), r.id);
    if (!r.error) {
      EXPECT_TRUE(m) << r.id;
      continue;
    }
    ASSERT_FALSE(m) << r.id;
    EXPECT_TRUE(m.error().starts_with(r.error)) << r.id << ": " << m.error();
  }
}

TEST_F(MaterialFolder, WriteCreatesTheFolderAndNeverWritesThroughLinks) {
  const std::string nested = dir_.file("new/deep/materials");
  ASSERT_TRUE(write_material(nested, quote("a")));
  EXPECT_EQ(slurp(nested + "/a.json"), serialize(quote("a")));
  // The file ends at the closing brace, without a newline.
  EXPECT_EQ(slurp(nested + "/a.json").back(), '}');

  // A link planted at the staging name or at the file itself is replaced, its target untouched.
  put(dir_.file("victim"), "keep");
  // The staging name is the file name plus ".tmp~". For "s" the link waits there; for "t" it waits
  // at the final name.
  fs::create_symlink(dir_.file("victim"), at("s.json.tmp~"));
  fs::create_symlink(dir_.file("victim"), at("t.json"));
  ASSERT_TRUE(write_material(folder(), quote("s")));
  ASSERT_TRUE(write_material(folder(), quote("t")));
  EXPECT_EQ(slurp(dir_.file("victim")), "keep");
  EXPECT_TRUE(read_material(folder(), "s"));
  // read_material refuses links, as the "lured" row above shows, so this success means t.json is
  // an ordinary file now.
  EXPECT_TRUE(read_material(folder(), "t"));
  EXPECT_FALSE(fs::exists(at("s.json.tmp~")));

  // A write that cannot stage keeps the previous content.
  fs::create_directories(at("s.json.tmp~/blocked"));
  // A folder with something in it now occupies the staging name, so neither unlinking nor a plain
  // rmdir can clear the way.
  MaterialFile changed = quote("s");
  changed.note = "new";
  const Status written = write_material(folder(), changed);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("cannot write material: ")) << written.error();
  // Compares the whole old record, so neither the new note nor a half-written file can pass.
  EXPECT_EQ(*read_material(folder(), "s"), quote("s"));

  EXPECT_EQ(write_material(folder(), quote("../x")).error(), "invalid material id");
}

}  // namespace
}  // namespace plumeo::materials
