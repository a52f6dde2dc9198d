/*
 * Turns one document and its journal into a report, as text or as JSON. stats_main settles the
 * command line first, then reads the document, then the journal, and starts printing once all of
 * that has succeeded, so a failed read leaves the report stream empty. Both printers work from the
 * same parsed Doc and Provenance and share top_sections, so the two formats agree on the section
 * counts.
 */
#include "app/cli_stats.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "journal.h"
#include "model.h"
#include "parse.h"
#include "search/count.h"
#include "stats/provenance.h"
#include "util/fsio.h"
#include "util/utf8.h"

namespace plumeo {
namespace {

constexpr const char* kStatsUsage = "usage: plumeo stats FILE [--json]\n";

struct Section {
  std::string id, title;
  size_t count;
};

// Follows the order of the root's children. A document without a root gives an empty list, and a
// child id that has no node is passed over.
std::vector<Section> top_sections(const Doc& doc) {
  std::vector<Section> out;
  const Node* root = doc.get(kRootId);
  if (!root) return out;
  for (const std::string& id : root->children)
    if (const Node* n = doc.get(id)) out.push_back({id, n->title, subtree_count(doc, id)});
  return out;
}

// A whole of zero gives "0.0%" instead of a division by zero; 1 of 3 gives "33.3%".
std::string percent(uint64_t part, uint64_t whole) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f%%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return buf;
}

void print_text(std::ostream& out, const std::string& file, const Doc& doc, const Provenance& p) {
  out << file << "\n\nCounts (Han, Kana and Hangul characters, Latin words)\n";
  out << "  main line: " << main_line_count(doc) << '\n';
  for (const Section& s : top_sections(doc)) out << "  " << s.title << ": " << s.count << '\n';
  out << "\nCharacters inserted into bodies: " << p.total << '\n';
  for (const auto& [source, n] : p.by_source) out << "  " << source << ": " << n << " (" << percent(n, p.total) << ")\n";
  if (!p.by_day.empty()) out << "\nBy day\n";
  for (const auto& [day, m] : p.by_day) {
    // by_day holds counts per source, so the day's total is summed here. The typed-self share is a
    // share of this day, not of p.total.
    uint64_t total = 0;
    for (const auto& [source, n] : m) total += n;
    out << "  " << day << ": " << total;
    const auto typed = m.find("typed-self");
    out << " (typed-self " << percent(typed == m.end() ? 0 : typed->second, total) << ")\n";
  }
  if (p.skipped > 0) out << "\nJournal lines skipped (unreadable): " << p.skipped << '\n';
}

void print_json(std::ostream& out, const std::string& file, const Doc& doc, const Provenance& p) {
  nlohmann::ordered_json sections = nlohmann::ordered_json::array();
  for (const Section& s : top_sections(doc)) sections.push_back({{"id", s.id}, {"title", s.title}, {"count", s.count}});
  // A path from the command line can hold any bytes, and dump throws on a string that is not valid
  // UTF-8, so the name is made valid first.
  const nlohmann::ordered_json j = {{"file", lossy_utf8(file)},
                                    {"mainLine", main_line_count(doc)},
                                    {"sections", std::move(sections)},
                                    {"provenance", provenance_json(p)}};
  out << j.dump(2) << '\n';
}

}  // namespace

int stats_main(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::optional<std::string> file;
  bool json = false;
  // Starts at 2 because argv[1] is the subcommand. Arguments are judged from left to right: help
  // wins over a mistake that follows it, but not over one that comes before.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      out << kStatsUsage;
      return 0;
    }
    // A lone "-" is too short for the option test below and is taken as a file name, while "-x" is
    // refused as an unknown option.
    if (arg == "--json") {
      json = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      err << "plumeo stats: unknown option " << arg << '\n' << kStatsUsage;
      return 2;
    } else if (file) {
      err << "plumeo stats: one FILE only\n" << kStatsUsage;
      return 2;
    } else {
      file = arg;
    }
  }
  if (!file) {
    err << "plumeo stats: FILE is missing\n" << kStatsUsage;
    return 2;
  }
  std::string error;
  const std::optional<std::string> text = read_text_file(*file, error);
  if (!text) {
    err << "plumeo stats: cannot read " << *file << ": " << error << '\n';
    return 1;
  }
  const Doc doc = parse_inner(*text, stem_of(*file), /*normalize=*/true);
  const Result<Provenance> p = read_provenance(*file);
  if (!p) {
    err << "plumeo stats: " << p.error() << '\n';
    return 1;
  }
  if (json) print_json(out, *file, doc, *p);
  else print_text(out, *file, doc, *p);
  return 0;
}

int stats_main(int argc, char** argv) { return stats_main(argc, argv, std::cout, std::cerr); }

}  // namespace plumeo
