// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model.h"

namespace plumeo {
inline void PrintTo(const Text& t, std::ostream* os) { *os << ::testing::PrintToString(t.str()); }
}  // namespace plumeo

namespace plumeo::testing {

// A valid, deterministic ULID for fixtures: "01ARZ3NDEKTSV4RRFFQ69G5F" + two digits.
std::string id(int n);

// The tree's invariants hold, and writing it then reading it back (without
// normalization) gives the same tree and the same text again.
::testing::AssertionResult canonical(const Doc& doc, std::string_view root_title = "t");

// A file's whole content ("" when it cannot be read), and writing one.
std::string slurp(const std::string& path);
void put(const std::string& path, std::string_view bytes);

// The first difference between two trees, or empty when they are equal.
std::string tree_diff(const Doc& a, const Doc& b);

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

}  // namespace plumeo::testing
