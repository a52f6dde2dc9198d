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

inline std::string unzipped(const std::string& archive, const std::string& member) {
  return output_of("unzip -p '" + archive + "' '" + member + "'");
}

}  // namespace plumeo::testing
