// What the material commands read from the open document: its path, and an
// anchor's title. Each takes the store's lock only for the lookup. Internal
// to the materials module.
#pragma once

#include <string>

#include "store/state.h"

namespace plumeo::materials {

Result<std::string> doc_path_of(store::DocState& state);

struct DocAnchor {
  std::string doc_path;
  std::string title;  // the anchor node's title now
};
// "the anchor node no longer exists" when no node has that id.
Result<DocAnchor> doc_and_anchor(store::DocState& state, const std::string& anchor);

}  // namespace plumeo::materials
