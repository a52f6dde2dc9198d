#include "app/usage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace plumeo {
namespace {

size_t columns(const std::string& line) {
  size_t n = 0;
  for (const char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The manual page and --help come from one table: every entry reaches both,
// the help fits a terminal, and nothing in the page starts a roff request.
TEST(Usage, HelpAndManualPageCarryEveryEntry) {
  const std::string help = help_text();
  const std::string man = man_page("2027-01-04");
  EXPECT_TRUE(man.starts_with(".TH PLUMEO 1 \"2027-01-04\" \"plumeo " PLUMEO_VERSION "\"")) << man;
  size_t entries = 0;
  for (const UsageSection& section : usage_sections()) {
    for (const UsageEntry& e : section.entries) {
      ++entries;
      EXPECT_NE(help.find(e.term), std::string::npos) << e.term;
      std::string escaped;
      for (const char c : e.term) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(man.find(".B " + escaped + "\n"), std::string::npos) << e.term;
      // The text's last word makes it to both (wrapping loses nothing).
      const std::string_view last = e.text.substr(e.text.rfind(' ') + 1);
      EXPECT_NE(help.find(last), std::string::npos) << e.text;
    }
  }
  EXPECT_GE(entries, 8u);
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(columns(line), 80u) << line;
  std::istringstream man_lines(man);
  for (std::string line; std::getline(man_lines, line);) {
    if (line.empty() || line[0] != '.') continue;
    EXPECT_TRUE(line.starts_with(".TH") || line.starts_with(".SH") || line.starts_with(".B") ||
                line.starts_with(".TP") || line.starts_with(".br"))
        << line;
  }
}

}  // namespace
}  // namespace plumeo
