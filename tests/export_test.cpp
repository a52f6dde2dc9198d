// Export to the office formats through the real converters (pandoc,
// WeasyPrint, poppler and unzip to look inside), on a small essay with
// Chinese and English prose, two footnotes, a table, a quote, a list, a link
// to another section and a picture beside it. The failures use a PATH
// without the converters and the fake pandoc under tests/fake_pandoc.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <thread>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "app/cli_compile.h"
#include "export/commands.h"
#include "export/convert.h"
#include "export/format.h"
#include "export/programs.h"
#include "export/title.h"
#include "export_tools.h"
#include "parse.h"
#include "store/commands.h"
#include "testing.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using testing::output_of;
using testing::put;
using testing::slurp;
using testing::unzipped;
using store::Json;

const std::string kFixture = std::string(PLUMEO_TEST_DATA) + "/../fixtures/export";
// A folder to put on PATH, not a program: placed before the system path, its pandoc is found
// first. The hanging test appends the program name instead.
const std::string kFakePandoc = std::string(PLUMEO_TEST_DATA) + "/../fake_pandoc";

// Sentences of the fixture, in the order the document gives them.
const std::array<std::string, 6> kProse = {
    "自由不是放任，而是有边界的选择。", "Freedom is not licence but a bounded choice.",
    "人生而自由，却无往不在枷锁之中。", "第一条理由", "秩序保护自由。", "Order protects freedom.",
};
const std::string kNoteZh = "脚注一：边界由他人的自由划定。";
const std::string kNoteEn = "Footnote two: the limit is set by the freedom of others.";

// Gives names only, without descending into subfolders. Being a set, two listings compare equal
// whatever order the directory yields its entries.
std::set<std::string> listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Every sentence appears in `text`, each after the one before.
::testing::AssertionResult in_order(const std::string& text) {
  size_t at = 0;
  for (const std::string& s : kProse) {
    const size_t found = text.find(s, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing or out of order: " << s;
    // Moving past the end of the match makes the next search begin there, so a sentence that
    // occurs only before its predecessor counts as missing.
    at = found + s.size();
  }
  return ::testing::AssertionSuccess();
}

// PATH for the length of a test.
class ScopedPath {
 public:
  // The old value is copied into a string before the body calls setenv, because the pointer from
  // getenv may no longer hold it afterwards. The environment belongs to the whole process, so
  // programs started during the scope inherit the new PATH.
  explicit ScopedPath(const std::string& value) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// A folder no one may write in, root included (root ignores mode bits).
void set_immutable(const std::string& folder, bool on) {
  if (::geteuid() != 0) {
    // For an ordinary user the mode bits are enough. Read and execute stay on so that the folder
    // can still be listed and entered while nothing can be created in it.
    fs::permissions(folder, on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
    return;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // The present flags are read first and one bit is changed, so other attributes of the folder
  // survive both switching on and switching off.
  int flags = 0;
  ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  // Needs a file system that supports the flag and a process allowed to set it. A failed ASSERT
  // here returns from this helper alone; the caller carries on.
  ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << "cannot make the folder read-only";
  ::close(fd);
}

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    // The picture must lie beside the essay, which names it by a relative path. Working on copies
    // keeps exports and journals out of the shared fixture folder.
    for (const char* name : {"essay.md", "picture.png"}) fs::copy_file(kFixture + "/" + name, dir_.file(name));
    // The export calls take the state and a target but no source path, so the document has to be
    // opened into state_ before a test exports anything.
    const Result<Json> opened = store::doc_open(state_, doc_);
    ASSERT_TRUE(opened) << opened.error();
    // The converters are part of the product's setup (scripts/bootstrap):
    // a machine without them fails here rather than skipping.
    ASSERT_TRUE(exporter::find_program("pandoc")) << "pandoc is not installed";
    ASSERT_TRUE(exporter::find_program("weasyprint")) << "weasyprint is not installed";
  }
  std::string exported(const std::string& name) {
    const Result<Json> r = exporter::doc_export(state_, dir_.file(name));
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // After a failure the path is still returned, and the caller's own checks then fail too.
    EXPECT_TRUE(r) << name << ": " << r.error();
    return dir_.file(name);
  }

  testing::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it: members are built in declaration
  // order.
  std::string doc_ = dir_.file("essay.md");
  store::DocState state_;
};

TEST(ExportFormat, TheExtensionChoosesTheFormat) {
  using exporter::Format;
  // The rows fix three rules: case does not matter (".DOCX", ".Pdf"), a dot in a folder name is no
  // extension ("/a.docx/essay"), and a name that is nothing but a dot and letters ("/a/.docx") has
  // none either.
  const struct {
    const char* path;
    std::optional<Format> format;
  } rows[] = {
      {"/a/essay.md", Format::markdown}, {"/a/essay.DOCX", Format::docx}, {"essay.odt", Format::odt},
      {"/a/b.c/essay.epub", Format::epub}, {"/a/essay.html", Format::html}, {"/a/essay.Pdf", Format::pdf},
      {"/a/essay.txt", std::nullopt}, {"/a/essay", std::nullopt}, {"/a.docx/essay", std::nullopt},
      {"/a/.docx", std::nullopt},
  };
  for (const auto& row : rows) {
    const Result<Format> f = exporter::format_for(row.path);
    // Checked first and fatally, because the next line dereferences both the result and the
    // expected value, which is valid only when they agree on having one.
    ASSERT_EQ(f.ok(), row.format.has_value()) << row.path;
    if (f) EXPECT_EQ(*f, *row.format) << row.path;
    else EXPECT_TRUE(f.error().starts_with("vx:export-unknown-format ")) << row.path << ": " << f.error();
  }
}

TEST(ExportTitle, TheOneTopSectionIsTheTitleOtherwiseTheFileName) {
  // "essay" is the name handed to the parser, and it returns as the title when no single top
  // section qualifies. Two top headings (A and C) are one too many; an aside is not counted, so
  // Real is still the one; a flat section is not taken, which leaves none.
  const struct {
    const char* text;
    const char* title;
    bool promoted;
  } rows[] = {
      {"# 论自由\n正文\n## 一\n", "论自由", true},
      {"# A\n## B\n# C\n", "essay", false},
      {"## Only second level\n", "essay", false},
      {"# Aside <!-- vx:01ARZ3NDEKTSV4RRFFQ69G5F01 aside -->\n# Real\n", "Real", true},
      {"# Flat <!-- vx:01ARZ3NDEKTSV4RRFFQ69G5F01 render=flat -->\n", "essay", false},
  };
  for (const auto& row : rows) {
    const exporter::Titled t = exporter::with_title(parse_inner(row.text, "essay", true));
    EXPECT_EQ(t.title, row.title) << row.text;
    EXPECT_EQ(t.promoted, row.promoted) << row.text;
  }
}

TEST(ExportPrograms, FoundOnlyAsExecutableFilesOnThePath) {
  testing::TempDir dir;
  fs::create_directories(dir.file("bin/pandoc"));  // a folder of that name
  fs::create_directories(dir.file("plain"));
  fs::create_directories(dir.file("real"));
  put(dir.file("plain/pandoc"), "not executable");
  put(dir.file("real/pandoc"), "#!/bin/sh\n");
  fs::permissions(dir.file("real/pandoc"), fs::perms::owner_all);
  // Three entries must be passed over before the match: a folder called pandoc, a file without the
  // execute bit, and the empty entry between the two colons.
  const std::string path = dir.file("bin") + ":" + dir.file("plain") + "::" + dir.file("real");
  EXPECT_EQ(exporter::find_on_path("pandoc", path), dir.file("real/pandoc"));
  EXPECT_EQ(exporter::find_on_path("pandoc", dir.file("bin") + ":" + dir.file("plain")), std::nullopt);
  EXPECT_EQ(exporter::find_on_path("pandoc", ""), std::nullopt);
  // Joined to bin, this name would lead to the real executable, so the empty answer shows that a
  // name containing a slash is not looked up at all.
  EXPECT_EQ(exporter::find_on_path("../real/pandoc", dir.file("bin")), std::nullopt);
}

TEST_F(Export, DocxHasTheParagraphsAndRealFootnotes) {
  const std::string docx = exported("essay.docx");
  const std::string body = unzipped(docx, "word/document.xml");
  EXPECT_TRUE(in_order(body));
  EXPECT_NE(body.find("第二个论点的讨论"), std::string::npos) << "the link is text";
  const std::string notes = unzipped(docx, "word/footnotes.xml");
  EXPECT_NE(notes.find(kNoteZh), std::string::npos);
  EXPECT_NE(notes.find(kNoteEn), std::string::npos);
  // Word keeps notes in a member of their own, so finding the text there is not enough: it must
  // also be absent from the body.
  EXPECT_EQ(body.find(kNoteZh), std::string::npos) << "a footnote left in the text";
  EXPECT_NE(unzipped(docx, "docProps/core.xml").find("论自由与秩序"), std::string::npos) << "the title";
  EXPECT_NE(output_of("unzip -l '" + docx + "'").find("word/media/"), std::string::npos) << "the picture";
}

TEST_F(Export, OdtHasTheParagraphsAndRealFootnotes) {
  const std::string content = unzipped(exported("essay.odt"), "content.xml");
  EXPECT_TRUE(in_order(content));
  for (const std::string& note : {kNoteZh, kNoteEn}) {
    const size_t at = content.find(note);
    ASSERT_NE(at, std::string::npos) << note;
    // ODT holds a note inline where it is called, so the search runs backwards from the note's
    // text to an opening note tag.
    EXPECT_NE(content.rfind("<text:note ", at), std::string::npos) << note << " is not in a note";
  }
}

TEST_F(Export, EpubChaptersHoldTheText) {
  const std::string epub = exported("essay.epub");
  // A wildcard, because the text may be divided among several chapter files, and in_order needs
  // them joined in reading order.
  const std::string chapters = unzipped(epub, "EPUB/text/ch*.xhtml");
  EXPECT_TRUE(in_order(chapters));
  EXPECT_NE(chapters.find(kNoteEn), std::string::npos);
  EXPECT_NE(chapters.find("Noto Serif CJK SC"), std::string::npos) << "our style sheet";
}

TEST_F(Export, HtmlStandsAloneWithThePicture) {
  const std::string html = slurp(exported("essay.html"));
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_TRUE(in_order(html));
  EXPECT_NE(html.find("<title>论自由与秩序</title>"), std::string::npos);
  EXPECT_NE(html.find("src=\"data:image/png;base64,"), std::string::npos) << "the picture is not inside";
  // The data URI above shows that a picture was embedded; this shows that no reference to the
  // neighbouring file remains, which would break once the page is moved.
  EXPECT_EQ(html.find("src=\"picture.png\""), std::string::npos);
  EXPECT_NE(html.find("Noto Serif CJK SC"), std::string::npos);
  EXPECT_NE(html.find("class=\"footnote"), std::string::npos);
}

// One PDF only: WeasyPrint takes seconds. With PLUMEO_EXPORT_PNG set to a
// file name (without ".png"), its first page is also drawn there, to look at.
TEST_F(Export, PdfTextHasBothLanguagesInOrder) {
  const std::string pdf = exported("essay.pdf");
  EXPECT_TRUE(slurp(pdf).starts_with("%PDF-"));
  const std::string text = output_of("pdftotext -enc UTF-8 '" + pdf + "' -");
  EXPECT_TRUE(in_order(text)) << text;
  EXPECT_NE(text.find("论自由与秩序"), std::string::npos);
  const std::string fonts = output_of("pdffonts '" + pdf + "'");
  // Searched for within the listing rather than compared whole, since an embedded subset carries a
  // prefix before the font's name.
  EXPECT_NE(fonts.find("Noto-Serif-CJK-SC"), std::string::npos) << fonts;
  const std::string images = output_of("pdfimages -list '" + pdf + "'");
  // With its spaces this matches the type column of a picture's row. A row for a soft mask reads
  // "smask" and does not count.
  EXPECT_NE(images.find(" image "), std::string::npos) << "the picture is not inside:\n" << images;
  if (const char* png = std::getenv("PLUMEO_EXPORT_PNG"))
    output_of("pdftoppm -png -r 80 -f 1 -singlefile '" + pdf + "' '" + png + "'");
}

TEST_F(Export, FailuresAreClearAndLeaveNothingBehind) {
  fs::create_directory(dir_.file("empty"));
  fs::create_directory(dir_.file("pandoc-only"));
  // A PATH of this one folder leaves pandoc available and WeasyPrint missing, so the PDF row fails
  // for the second converter and not the first.
  fs::create_symlink(*exporter::find_program("pandoc"), dir_.file("pandoc-only/pandoc"));
  fs::create_directory(dir_.file("locked"));
  // The name ends in .docx and so passes the format check; that it is the source shows only once
  // the link is followed. The "/./" row likewise defeats a plain comparison of path strings.
  fs::create_symlink(doc_, dir_.file("link.docx"));
  const std::string system_path = std::getenv("PATH");
  const struct {
    const char* name;
    std::string path_env;
    std::string target;
    std::string error_starts;
  } rows[] = {
      {"no pandoc", dir_.file("empty"), dir_.file("essay.docx"), "vx:export-needs-pandoc"},
      {"no weasyprint", dir_.file("pandoc-only"), dir_.file("essay.pdf"), "vx:export-needs-weasyprint"},
      {"pandoc fails", kFakePandoc + ":" + system_path, dir_.file("essay.odt"),
       "vx:export-failed pandoc failed with exit status 1: pandoc: fake failure: cannot read this document"},
      {"read-only folder", system_path, dir_.file("locked/essay.docx"),
       "vx:export-write-failed " + dir_.file("locked/essay.docx") + ": "},
      {"the source", system_path, dir_.path() + "/./essay.md", "vx:export-over-source"},
      {"the source through a link", system_path, dir_.file("link.docx"), "vx:export-over-source"},
      {"no such format", system_path, dir_.file("essay.txt"), "vx:export-unknown-format .txt"},
  };
  const std::string source = slurp(doc_);
  for (const auto& row : rows) {
    // Taken after the set-up above and afresh for each row, so a partial or temporary file left by
    // one failure is blamed on the row that made it.
    const std::set<std::string> before = listing(dir_.path()), locked_before = listing(dir_.file("locked"));
    set_immutable(dir_.file("locked"), true);
    // Declared outside the block so that it outlives the changed PATH, and started as an error
    // because the real result is assigned inside.
    Result<Json> r = Err{""};
    {
      ScopedPath path(row.path_env);
      r = exporter::doc_export(state_, row.target);
    }
    // Unlocked before any ASSERT can leave the test: a folder still immutable could not be removed
    // with the temporary directory, even by root.
    set_immutable(dir_.file("locked"), false);
    ASSERT_FALSE(r) << row.name;
    EXPECT_TRUE(r.error().starts_with(row.error_starts)) << row.name << ": " << r.error();
    EXPECT_EQ(listing(dir_.path()), before) << row.name;
    EXPECT_EQ(listing(dir_.file("locked")), locked_before) << row.name;
    // The listings compare names alone, so an overwritten source would pass them; its bytes are
    // compared as well.
    EXPECT_EQ(slurp(doc_), source) << row.name;
  }
}

// `plumeo compile FILE -o OUT` with the same formats and the same failures,
// said in sentences.
TEST_F(Export, CommandLineExportsByExtension) {
  fs::create_directory(dir_.file("empty"));
  const std::string system_path = std::getenv("PATH");
  // Exit code 2 is for a request that names no known format, 1 for an export that could not be
  // carried out, and 0 goes with an empty error stream.
  const struct {
    const char* out;
    std::string path_env;
    int code;
    std::string err;
  } rows[] = {
      {"cli.docx", system_path, 0, ""},
      {"cli.txt", system_path, 2, "plumeo compile: Exports are .md, .docx, .odt, .pdf, .epub or .html files, not .txt\n"},
      {"cli.odt", dir_.file("empty"), 1, "plumeo compile: This format needs pandoc (sudo apt install pandoc)\n"},
  };
  for (const auto& row : rows) {
    std::string file = doc_, out = dir_.file(row.out);
    // argv needs writable character arrays that live through the call, hence named strings rather
    // than literals.
    std::string argv0 = "plumeo", cmd = "compile", dash_o = "-o";
    char* argv[] = {argv0.data(), cmd.data(), file.data(), dash_o.data(), out.data()};
    std::ostringstream o, e;
    int code;
    {
      ScopedPath path(row.path_env);
      // Run inside the test process, so the scoped PATH applies to it and both streams can be read
      // back. The 5 must match the length of argv.
      code = compile_main(5, argv, o, e);
    }
    EXPECT_EQ(code, row.code) << row.out << ": " << e.str();
    EXPECT_EQ(e.str(), row.err) << row.out;
    // Ties the file to the exit code in both directions: success must leave one, and a failure
    // must not.
    EXPECT_EQ(fs::exists(out), row.code == 0) << row.out;
  }
  EXPECT_TRUE(in_order(unzipped(dir_.file("cli.docx"), "word/document.xml")));
}

// A converter that hangs is stopped at its limit, with whatever it started.
TEST(ExportConverter, OneThatHangsIsStoppedWithItsHelpers) {
  testing::TempDir dir;
  const std::string pids = dir.file("helper.pid");
  setenv("PLUMEO_FAKE_PANDOC", "hang", 1);
  setenv("PLUMEO_FAKE_PANDOC_PIDS", pids.c_str(), 1);
  // Tools are given directly, so PATH is not searched. The other three are absent, and a docx
  // export gets as far as running pandoc without them.
  const exporter::Tools tools{kFakePandoc + "/pandoc", std::nullopt, std::nullopt, std::nullopt};
  const Result<exporter::Exported> r =
      exporter::convert("text\n", exporter::Format::docx, {"t", "2026-01-01", dir.path(), "", false}, tools,
                        nullptr, std::chrono::seconds(1));
  // Cleared before the first assertion, so that a failure here cannot leave later users of the
  // fake hanging.
  unsetenv("PLUMEO_FAKE_PANDOC");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "vx:export-failed pandoc took longer than 1 s and was stopped");
  const std::string helper = slurp(pids);
  // Also guards the stoi below, which throws on an empty string.
  ASSERT_FALSE(helper.empty()) << "the fake never started its helper";
  // Gone, or a zombie waiting for a parent that no longer reaps in this
  // container. A killed process may still run a moment on a busy machine
  // before it dies, so its end is awaited, not assumed.
  const std::string proc = "/proc/" + std::to_string(std::stoi(helper)) + "/stat";
  // The stat line reads like "123 (sleep) Z 1": the state letter follows the closing bracket of
  // the name. An empty read means the process entry is gone.
  const auto stopped = [](const std::string& stat) { return stat.empty() || stat.find(") Z ") != std::string::npos; };
  std::string stat = slurp(proc);
  // At most 200 waits of 10 ms, about two seconds, ending as soon as the helper has stopped.
  for (int i = 0; i < 200 && !stopped(stat); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stat = slurp(proc);
  }
  EXPECT_TRUE(stopped(stat)) << stat;
}

}  // namespace
}  // namespace plumeo
