// Exports read back as an editor receives them, through the real pandoc,
// WeasyPrint and epubcheck: the structure the preview shows (a list right
// after a paragraph line, "20~30年" and "2^10^" as written, no space where a
// line breaks between Han characters), one note per footnote however often
// it is called, languages by script, notes at the foot of their page in the
// PDF, diagrams as the page drew them, and nothing embedded or fetched from
// outside the document's folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>

#include "export/commands.h"
#include "export/reach.h"
#include "export_tools.h"
#include "store/commands.h"
#include "testing.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using store::Json;
using testing::output_of;
using testing::put;
using testing::slurp;
using testing::unzipped;

const std::string kPicture = std::string(PLUMEO_TEST_DATA) + "/../fixtures/export/picture.png";
constexpr std::string_view kDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="40"><rect width="80" height="40" fill="#c33"/></svg>)";

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A loopback port that takes connections but never answers: an export that
// fetches the remote picture would be seen connecting.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0)
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  bool was_called() const {
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c >= 0) ::close(c);
    return c >= 0;
  }

 private:
  int fd_ = -1, port_ = 0;
};

class Reading : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.file("doc/essay.vx/diagrams"));
    fs::copy_file(kPicture, dir_.file("doc/inside.png"));
    // Outside the document's folder: a file of another kind, reached by
    // path and through a link that lies inside the folder.
    put(dir_.file("secret.png"), "SECRET-BYTES-NOT-FOR-EXPORT");
    fs::create_symlink(dir_.file("secret.png"), dir_.file("doc/link.png"));
    const std::string remote = "http://127.0.0.1:" + std::to_string(listener_.port()) + "/x.png";
    put(doc_, "# 论边界 <!-- vx:01ARZ3NDEKTSV4RRFFQ69G5F01 -->\n\n"
              "理由有三：\n- 邻里\n- 同事\n\n"
              "20~30年，40~50万人，2^10^。第一行\n第二行。The city's memory is long.[^a] 再说一次[^a]，另一个[^b]。\n\n"
              "![内](inside.png) ![外](" + dir_.file("secret.png") + ") ![链](link.png) ![远](" + remote + ")\n\n"
              "<img src=\"" + dir_.file("secret.png") + "\">\n\n"
              "```mermaid\ngraph TD; A-->B\n```\n\n```d2\na -> b\n```\n\n"
              "[^a]: 脚注一。\n[^b]: Note two.\n");
    ASSERT_TRUE(store::doc_open(state_, doc_));
    // As the page keeps what it drew.
    const Result<Json> kept = exporter::doc_keep_diagram(state_, "mermaid", "graph TD; A-->B", std::string(kDrawing));
    ASSERT_TRUE(kept) << kept.error();
  }

  // The target's path; the answer is kept in `answer_`.
  std::string exported(const std::string& name) {
    const Result<Json> r = exporter::doc_export(state_, dir_.file("doc/" + name));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    if (r) answer_ = *r;
    return dir_.file("doc/" + name);
  }

  // What every format's answer names: all that was left out, once each.
  void expect_left_out() {
    ASSERT_TRUE(answer_.is_object()) << answer_.dump();
    const std::vector<std::string> want = {dir_.file("secret.png"), "link.png",
                                           "http://127.0.0.1:" + std::to_string(listener_.port()) + "/x.png",
                                           "<img src=\"" + dir_.file("secret.png") + "\">",
                                           "```d2"};
    EXPECT_EQ(answer_["leftOut"].get<std::vector<std::string>>(), want);
    EXPECT_FALSE(listener_.was_called()) << "the remote picture was fetched";
  }

  Listener listener_;
  testing::TempDir dir_;
  std::string doc_ = dir_.file("doc/essay.md");
  store::DocState state_;
  Json answer_;
};

// The text of an archive member or a file with its markup dropped.
std::string text_of(const std::string& xml) { return std::regex_replace(xml, std::regex("<[^>]*>"), ""); }

TEST_F(Reading, EveryFormatReadsAsThePreviewWithOneNotePerFootnote) {
  const struct {
    const char* file;
    const char* member;        // inside the archive; empty: the file itself
    const char* notes_member;  // where the notes are
    const char* one_note;      // occurs once per note
    const char* list_item;     // how "邻里" stands as a list item
  } rows[] = {
      {"e.docx", "word/document.xml", "word/footnotes.xml", "<w:footnote w:id=\"", "<w:numPr>"},
      {"e.odt", "content.xml", "content.xml", "<text:note ", "<text:list-item>"},
      {"e.html", "", "", "role=\"doc-endnote\"", "<li>邻里</li>"},
      {"e.epub", "EPUB/text/ch001.xhtml", "EPUB/text/ch001.xhtml", "epub:type=\"footnote\"", "<li>邻里</li>"},
  };
  for (const auto& row : rows) {
    const std::string file = exported(row.file);
    const auto read = [&](const char* member) { return *member ? unzipped(file, member) : slurp(file); };
    const std::string body = read(row.member), notes = read(row.notes_member);
    const std::string text = text_of(body);
    EXPECT_NE(text.find("理由有三："), std::string::npos) << row.file;
    EXPECT_NE(body.find(row.list_item), std::string::npos) << row.file << ": the list ran into the paragraph";
    EXPECT_NE(text.find("20~30年，40~50万人，2^10^。"), std::string::npos) << row.file << ": ranges or powers read as markup";
    EXPECT_NE(text.find("第一行第二行。"), std::string::npos) << row.file << ": a space between Han characters";
    EXPECT_EQ(count(notes, row.one_note), 2u) << row.file;
    EXPECT_EQ(count(text_of(notes), "脚注一。"), 1u) << row.file;
    EXPECT_EQ(count(notes, "SECRET-BYTES"), 0u) << row.file;
    expect_left_out();
  }
}

TEST_F(Reading, LanguagesFollowTheScript) {
  const std::string docx = exported("e.docx");
  EXPECT_NE(unzipped(docx, "word/styles.xml").find("<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\""), std::string::npos);
  const std::string odt = unzipped(exported("e.odt"), "styles.xml");
  EXPECT_NE(odt.find("fo:language=\"en\""), std::string::npos);
  EXPECT_NE(odt.find("style:language-asian=\"zh\""), std::string::npos);
  EXPECT_EQ(odt.find("style:language-asian=\"zxx\""), std::string::npos);
  for (const std::string& html : {slurp(exported("e.html")), unzipped(exported("e.epub"), "EPUB/text/ch001.xhtml")}) {
    EXPECT_NE(html.find("lang=\"zh-CN\""), std::string::npos);
    EXPECT_NE(html.find("<span lang=\"en\">The city"), std::string::npos) << html;
    EXPECT_NE(html.find("<span lang=\"en\">Note two.</span>"), std::string::npos);
  }
}

TEST_F(Reading, PicturesComeOnlyFromTheDocumentsFolder) {
  const std::string docx = exported("e.docx");
  const std::string media = output_of("unzip -l '" + docx + "' 'word/media/*'");
  EXPECT_EQ(count(media, "word/media/"), 2u) << "the inside picture and the drawing only:\n" << media;
  const std::string html = slurp(exported("e.html"));
  EXPECT_EQ(html.find("SECRET"), std::string::npos);
  EXPECT_EQ(html.find("U0VDUkVU"), std::string::npos) << "the outside file is inside, in base64";
  EXPECT_EQ(html.find("127.0.0.1"), std::string::npos);
  EXPECT_NE(html.find("src=\"data:image/png;base64,"), std::string::npos) << "the inside picture";
  EXPECT_NE(html.find("/> 外 链 远</p>"), std::string::npos) << "what was left out keeps its description";
  expect_left_out();
  std::string journal = slurp(dir_.file("doc/essay.vx/journal.jsonl"));
  while (!journal.empty() && journal.back() == '\n') journal.pop_back();
  const std::string last = journal.substr(journal.rfind('\n') + 1);
  EXPECT_EQ(Json::parse(last)["left_out"].size(), 5u) << last;
}

TEST_F(Reading, DiagramsAreThePagesDrawingOrCodeWithANote) {
  const std::string html = slurp(exported("e.html"));
  EXPECT_NE(html.find("class=\"diagram\" /></p>"), std::string::npos);
  EXPECT_NE(html.find("data:image/svg+xml;base64,"), std::string::npos);
  EXPECT_EQ(html.find("graph TD"), std::string::npos) << "the drawn diagram is still code";
  EXPECT_NE(html.find("a -&gt; b"), std::string::npos) << "the undrawn one vanished";
  EXPECT_NE(html.find("尚未绘制"), std::string::npos) << "the undrawn one is not said to be one";
}

TEST_F(Reading, OnlyADrawingOfAKnownSyntaxIsKept) {
  const struct {
    const char* syntax;
    std::string svg;
    const char* error;
  } rows[] = {
      {"graphviz", std::string(kDrawing), "not a diagram syntax: graphviz"},
      {"d2", "<html><svg/></html>", "a drawing is an <svg> element"},
      {"d2", "", "a drawing is an <svg> element"},
      {"d2", "<svg>" + std::string(5u << 20, ' ') + "</svg>", "a drawing of 5242891 bytes is too large to keep"},
  };
  for (const auto& row : rows) {
    const Result<Json> r = exporter::doc_keep_diagram(state_, row.syntax, "a -> b", row.svg);
    ASSERT_FALSE(r) << row.syntax;
    EXPECT_EQ(r.error(), row.error);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.file("doc/essay.vx/diagrams")), fs::directory_iterator()), 1)
      << "only the fixture's drawing";
  // The code keyed as the page and pandoc both give it, with or without its final line feed.
  EXPECT_EQ(exporter::diagram_file_name("d2", "a -> b\n"), exporter::diagram_file_name("d2", "a -> b"));
  EXPECT_NE(exporter::diagram_file_name("d2", "a -> b"), exporter::diagram_file_name("mermaid", "a -> b"));
}

TEST_F(Reading, EpubPassesEpubcheck) {
  const std::string epub = exported("e.epub");
  const std::string report = output_of("java -jar /usr/bin/epubcheck '" + epub + "' 2>&1");
  EXPECT_NE(report.find("No errors or warnings detected."), std::string::npos) << report;
}

// Enough prose for three pages, each note called on a later page: its text
// is at the foot of that page, not gathered at the end.
TEST_F(Reading, PdfNotesStandAtTheFootOfTheirPage) {
  std::string text = "# 长文 <!-- vx:01ARZ3NDEKTSV4RRFFQ69G5F01 -->\n\n";
  for (int p = 1; p <= 3; ++p) {
    for (int i = 0; i < 14; ++i) text += "这是一段足够长的中文正文，用来把页面填满。It keeps the page busy with English too.\n\n";
    text += "第" + std::to_string(p) + "页的注在此。[^p" + std::to_string(p) + "]\n\n";
  }
  for (int p = 1; p <= 3; ++p) text += "[^p" + std::to_string(p) + "]: 注" + std::to_string(p) + "的文字。\n";
  put(doc_, text);
  ASSERT_TRUE(store::doc_open(state_, doc_));
  const std::string pdf = exported("long.pdf");
  for (int p = 1; p <= 3; ++p) {
    const std::string marker = "第" + std::to_string(p) + "页的注在此。", note = "注" + std::to_string(p) + "的文字。";
    int marker_page = 0, note_page = 0;
    for (int page = 1; page <= 6; ++page) {
      const std::string t = output_of("pdftotext -enc UTF-8 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                      " '" + pdf + "' - 2>/dev/null");
      if (t.find(marker) != std::string::npos) marker_page = page;
      if (t.find(note) != std::string::npos) note_page = page;
    }
    EXPECT_GT(marker_page, 0) << marker;
    EXPECT_EQ(note_page, marker_page) << note;
  }
  const std::string fonts = output_of("pdffonts '" + pdf + "'");
  EXPECT_NE(fonts.find("Liberation-Serif"), std::string::npos) << "Latin text in the CJK face:\n" << fonts;
}

// Dark pixels of a page drawn in grey at 20 dpi (into `root`.pgm): text
// shows as ink.
size_t ink_on(const std::string& pdf, int page, const std::string& root) {
  output_of("pdftoppm -gray -r 20 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile '" + pdf +
            "' '" + root + "'");
  const std::string pgm = slurp(root + ".pgm");
  size_t header_end = 0;
  for (int fields = 0; fields < 4 && header_end < pgm.size(); ++header_end)
    if (std::isspace(static_cast<unsigned char>(pgm[header_end])) &&
        (header_end == 0 || !std::isspace(static_cast<unsigned char>(pgm[header_end - 1]))))
      ++fields;
  return static_cast<size_t>(std::count_if(pgm.begin() + static_cast<long>(header_end), pgm.end(),
                                           [](char c) { return static_cast<unsigned char>(c) < 200; }));
}

// Chinese glyphs are drawn, not only named: the CJK face is cut down to the
// glyphs used, and a page of nothing but Chinese shows its ink in poppler.
TEST_F(Reading, AChinesePageShowsItsGlyphs) {
  std::string text = "# 字 <!-- vx:01ARZ3NDEKTSV4RRFFQ69G5F01 -->\n\n";
  for (int i = 0; i < 12; ++i) text += "这是一段足够长的中文正文，用来把页面填满，每一个字都要画出来。\n\n";
  put(doc_, text);
  ASSERT_TRUE(store::doc_open(state_, doc_));
  const std::string pdf = exported("zh.pdf");
  EXPECT_NE(output_of("pdftotext -enc UTF-8 '" + pdf + "' -").find("每一个字都要画出来"), std::string::npos);
  EXPECT_GT(ink_on(pdf, 1, dir_.file("ink")), 400u) << output_of("pdffonts '" + pdf + "'");
}

// A book long enough to be drawn in parts at once (over 120,000 bytes of
// HTML) reads as one: every page shows its text under its own number, and
// the notes count on across parts.
TEST_F(Reading, ALongPdfDrawnInPartsReadsAsOne) {
  put(doc_, testing::long_book());
  ASSERT_TRUE(store::doc_open(state_, doc_));
  const std::string pdf = exported("book.pdf");
  const std::string info = output_of("pdfinfo '" + pdf + "'");
  const std::smatch pages_line = [&] {
    std::smatch m;
    std::regex_search(info, m, std::regex("Pages: +([0-9]+)"));
    return m;
  }();
  ASSERT_FALSE(pages_line.empty()) << info;
  const int pages = std::stoi(pages_line[1]);
  ASSERT_GE(pages, 8);
  int next_note = 1;
  for (int page = 1; page <= pages; ++page) {
    const std::string t = output_of("pdftotext -layout -enc UTF-8 -f " + std::to_string(page) + " -l " +
                                    std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
    std::string last = t.substr(0, t.find_last_not_of("\n\f ") + 1);
    last = last.substr(last.find_last_of('\n') + 1);
    EXPECT_EQ(std::regex_replace(last, std::regex(" "), ""), std::to_string(page)) << "the number of page " << page;
    EXPECT_GT(ink_on(pdf, page, dir_.file("ink")), 40u) << "page " << page << " shows no text";
    for (size_t at = t.find("章的注。"); at != std::string::npos; at = t.find("章的注。", at + 1)) {
      const size_t line = t.rfind('\n', at) + 1;
      const std::string note = t.substr(line, at - line);
      EXPECT_NE(note.find(std::to_string(next_note) + ". 第" + std::to_string(next_note)), std::string::npos)
          << "page " << page << ": " << note;
      ++next_note;
    }
  }
  EXPECT_EQ(next_note, 9) << "every note once, in order";
}

// The parts of a book are joined into one: the outline lists every chapter
// at the page it begins, each chapter begins a page of its own (so where
// one part ends shows nothing), and a link from the last part to the first
// chapter still leads there.
TEST_F(Reading, ALongPdfHasOneOutlineAndLinksAcrossItsParts) {
  put(doc_, testing::long_book() + "\n回到[第一章](#第1章)。\n");
  ASSERT_TRUE(store::doc_open(state_, doc_));
  const std::string pdf = exported("book.pdf");
  const Json file = Json::parse(output_of("qpdf --json=2 --json-key=outlines --json-key=pages --json-key=qpdf '" + pdf + "'"),
                                nullptr, false);
  ASSERT_TRUE(file.is_object()) << "qpdf cannot read the joined file";
  std::map<std::string, int> page_of;  // page object -> page number
  for (size_t i = 0; i < file["pages"].size(); ++i) page_of[file["pages"][i]["object"]] = static_cast<int>(i) + 1;
  std::map<std::string, int> chapter_at;
  std::function<void(const Json&)> walk = [&](const Json& items) {
    for (const Json& item : items) {
      chapter_at[item["title"]] = item["destpageposfrom1"];
      walk(item["kids"]);
    }
  };
  walk(file["outlines"]);
  for (int ch = 1; ch <= 8; ++ch) {
    const std::string title = "第" + std::to_string(ch) + "章";
    ASSERT_TRUE(chapter_at.contains(title)) << title << " is not in the outline";
    const int page = chapter_at[title];
    std::string t = output_of("pdftotext -enc UTF-8 -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                              pdf + "' - 2>/dev/null");
    EXPECT_TRUE(t.starts_with(title)) << title << " does not begin page " << page << ":\n" << t.substr(0, 200);
  }
  // The link's named place is in the catalog's names and is chapter 1's page.
  const Json& objects = file["qpdf"][1];
  const std::string root = objects["trailer"]["value"]["/Root"];
  const Json& dests = objects["obj:" + root]["value"]["/Names"]["/Dests"]["/Names"];
  std::map<std::string, int> named;
  for (size_t i = 0; i + 1 < dests.size(); i += 2) named[dests[i]] = page_of[dests[i + 1][0]];
  int links = 0;
  for (const auto& [key, object] : objects.items()) {
    const Json& v = object.value("value", Json::object());
    if (!v.is_object() || v.value("/Subtype", "") != "/Link" || !v.contains("/Dest")) continue;
    ++links;
    ASSERT_TRUE(named.contains(v["/Dest"])) << "a link to " << v["/Dest"] << " leads nowhere";
    EXPECT_EQ(named[v["/Dest"]], chapter_at["第1章"]);
  }
  EXPECT_EQ(links, 1);
}

}  // namespace
}  // namespace plumeo
