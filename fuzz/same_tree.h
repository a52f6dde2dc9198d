// The fuzz targets' tree comparison: the same ids holding equal nodes.
#pragma once

#include "model.h"

namespace plumeo::fuzzing {

inline bool same_tree(const Doc& a, const Doc& b) {
  if (a.size() != b.size()) return false;
  bool same = true;
  a.for_each([&](const Node& n) {
    const Node* m = b.get(n.id);
    same = same && m && *m == n;
  });
  return same;
}

}  // namespace plumeo::fuzzing
