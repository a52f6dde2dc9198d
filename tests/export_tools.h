// Looking inside exported files from the export tests: the output of a
// shell command line (our own fixed ones, quoted) and one archive member.
#pragma once

#include <cstdio>
#include <string>

namespace plumeo::testing {

inline std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A book of eight chapters, a note each, long enough (over 120,000 bytes of
// HTML) to be drawn in parts at once.
inline std::string long_book() {
  std::string text = "# 长书 <!-- vx:01ARZ3NDEKTSV4RRFFQ69G5F01 -->\n\n";
  for (int ch = 1; ch <= 8; ++ch) {
    text += "## 第" + std::to_string(ch) + "章\n\n";
    for (int i = 0; i < 150; ++i)
      text += "这是一段足够长的中文正文，用来把许多页面填满。It keeps the pages busy with English prose as well.\n\n";
    text += "本章的注在此。[^c" + std::to_string(ch) + "]\n\n";
  }
  for (int ch = 1; ch <= 8; ++ch) text += "[^c" + std::to_string(ch) + "]: 第" + std::to_string(ch) + "章的注。\n";
  return text;
}

inline std::string unzipped(const std::string& archive, const std::string& member) {
  return output_of("unzip -p '" + archive + "' '" + member + "'");
}

}  // namespace plumeo::testing
