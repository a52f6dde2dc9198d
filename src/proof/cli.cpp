/*
 * Turns one Markdown file into a sorted list of findings with file positions. proof_main reads and
 * parses the file, pieces lists the titles and bodies with the line and column each starts at, and
 * segment_markdown and proof_check work on one piece at a time. Their offsets count UTF-16 units
 * from the start of the piece, so locate converts each to a line and column before the findings of
 * all pieces are sorted and printed.
 */
#include "proof/cli.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "journal.h"
#include "parse.h"
#include "proof/check.h"
#include "proof/ignore.h"
#include "proof/segment.h"
#include "proof/utf.h"
#include "proof/zh.h"
#include "util/fsio.h"

namespace plumeo::proof {
namespace {

constexpr const char* kUsage = "usage: plumeo proof FILE [--json]\n";

// A piece of the file that was checked, and where it starts there.
struct Piece {
  // A view into the document's nodes, so the Doc must outlive the pieces.
  std::string_view text;
  size_t line;    // 1-based line of the piece's first byte
  size_t column;  // 1-based column, in characters, of that byte
};

struct Found {
  Flag flag;
  size_t line, column;
};

// The file position of a UTF-16 offset within a piece.
std::pair<size_t, size_t> locate(const Piece& p, uint32_t offset) {
  size_t line = p.line, column = p.column;
  uint32_t units = 0;
  // Offsets count UTF-16 units but columns count characters: in "a😀b" starting at column 1, offset
  // 3 passes one unit and then two, and lands on column 3.
  for (size_t pos = 0; pos < p.text.size() && units < offset;) {
    const Char ch = char_at(p.text, pos);
    if (ch.cp == '\n') ++line, column = 1;
    else ++column;
    units += utf16_units(ch.cp);
    pos += ch.bytes;
  }
  return {line, column};
}

// The titles and bodies of every node outside the graveyard, placed where
// the writer puts them in the file (as serialize lays them out).
std::vector<Piece> pieces(const Doc& doc) {
  std::vector<Piece> out;
  size_t line = 1;
  bool at_line_start = true, blank_so_far = true;
  const auto feed = [&](std::string_view s) {
    line += std::count(s.begin(), s.end(), '\n');
    if (!s.empty()) at_line_start = s.back() == '\n';
  };
  const auto new_line = [&] {
    // Counts the line feed the writer adds, and only when the text so far does not end in one.
    if (!at_line_start) ++line, at_line_start = true;
  };
  std::optional<std::string> grave;
  doc.walk(kRootId, [&](const Node& n) {
    const bool skipped = (n.role == NodeRole::Grave) || (grave && doc.is_in_subtree(n.id, *grave));
    if (n.role == NodeRole::Grave) grave = n.id;
    if (n.id != kRootId) {
      if (!blank_so_far) new_line();
      const std::string_view heading = n.heading_line.view();
      // The search starts level bytes in, so that it misses the marker: in "## #" at level 2 the
      // title "#" is found at 3, not 0.
      const size_t at = n.title.empty() ? std::string_view::npos : heading.find(n.title, n.level);
      if (!skipped && at != std::string_view::npos)
        out.push_back({std::string_view(n.title), line, 1 + utf16_length(heading.substr(0, at))});
      // Skipped nodes are fed too, since their lines still push down what follows.
      feed(heading);
      // With an empty body the feed is left to the next heading's new_line(), so a last heading
      // without a body adds none.
      if (!n.body.empty()) new_line();
    }
    // Nothing separates the first heading from an empty opening text.
    blank_so_far = n.id == kRootId && n.body.empty();
    if (!skipped) out.push_back({n.body.view(), line, 1});
    feed(n.body.view());
  });
  return out;
}

void print_line(std::ostream& out, const std::string& file, const Found& f) {
  out << file << ':' << f.line << ':' << f.column << ": " << f.flag.text << " → "
      << (f.flag.suggestions.empty() ? "?" : f.flag.suggestions.front());
  if (f.flag.note) out << " (" << *f.flag.note << ')';
  out << '\n';
}

}  // namespace

int proof_main(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::optional<std::string> file;
  bool json = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "-h" || arg == "--help") {
      out << kUsage;
      return 0;
    } else if ((arg.size() > 1 && arg[0] == '-') || file) {
      err << "plumeo proof: " << (file ? "one FILE only" : "unknown option " + arg) << '\n' << kUsage;
      return 2;
    } else {
      file = arg;
    }
  }
  if (!file) {
    err << "plumeo proof: FILE is missing\n" << kUsage;
    return 2;
  }
  std::string error;
  const std::optional<std::string> text = read_text_file(*file, error);
  if (!text) {
    err << "plumeo proof: cannot read " << *file << ": " << error << '\n';
    return 2;
  }

  const Doc doc = parse_inner(*text, stem_of(*file), /*normalize=*/false);
  const std::vector<std::string> ignore = ignore_load(*file);
  std::vector<Found> found;
  for (const Piece& p : pieces(doc)) {
    const std::vector<Segment> segments = segment_markdown(p.text);
    if (segments.empty()) continue;
    for (Flag& f : proof_check(segments, ignore)) {
      const auto [line, column] = locate(p, f.from);
      found.push_back({std::move(f), line, column});
    }
  }
  // Stable, so findings at one position keep the order by end that proof_check gave them.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });

  if (json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Found& f : found) {
      // from and to stay relative to the piece; only line and column refer to the file.
      nlohmann::ordered_json j = flag_json(f.flag);
      j["line"] = f.line;
      j["column"] = f.column;
      list.push_back(std::move(j));
    }
    out << list.dump(2) << '\n';
  } else {
    for (const Found& f : found) print_line(out, *file, f);
  }
  return found.empty() ? 0 : 1;
}

int proof_main(int argc, char** argv) { return proof_main(argc, argv, std::cout, std::cerr); }

}  // namespace plumeo::proof
