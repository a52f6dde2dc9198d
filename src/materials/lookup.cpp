/*
 * Copies the open document's path, and an anchor's title, out from under the store's lock. The
 * results are values, so a caller keeps no pointer into the document once the lock is released.
 * Having no open document is an error.
 */
#include "materials/lookup.h"

namespace plumeo::materials {

Result<std::string> doc_path_of(store::DocState& state) {
  return state.locked<std::string>([](std::optional<store::OpenDoc>& slot) -> Result<std::string> {
    Result<store::OpenDoc*> open = store::require_open(slot);
    if (!open) return Err{open.error()};
    return (*open)->path;
  });
}

Result<DocAnchor> doc_and_anchor(store::DocState& state, const std::string& anchor) {
  return state.locked<DocAnchor>([&](std::optional<store::OpenDoc>& slot) -> Result<DocAnchor> {
    Result<store::OpenDoc*> open = store::require_open(slot);
    if (!open) return Err{open.error()};
    const Node* node = (*open)->doc.get(anchor);
    if (!node) return Err{"the anchor node no longer exists"};
    return DocAnchor{(*open)->path, node->title};
  });
}

}  // namespace plumeo::materials
