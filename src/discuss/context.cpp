/*
 * Looks things up in the open document for the discussions. Each function runs a lambda through
 * docs.locked and returns copies, because the node and document pointers must not be used once the
 * lock is released. A missing document or anchor is an error, except in replay_context, which
 * answers with empty text.
 */
#include "discuss/context.h"

#include "discuss/prompts.h"
#include "parse/scan.h"

namespace plumeo::discuss {

using store::OpenDoc;

// Commands call this first to learn which document's discussions folder they work on.
Result<std::string> open_doc_path(store::DocState& docs) {
  return docs.locked<std::string>([](std::optional<OpenDoc>& slot) -> Result<std::string> {
    Result<OpenDoc*> open = store::require_open(slot);
    if (!open) return Err{open.error()};
    return (*open)->path;
  });
}

Result<AnchorContext> doc_context(store::DocState& docs, const std::string& anchor, const std::string& mode,
                                  const std::optional<std::string>& selection) {
  return docs.locked<AnchorContext>([&](std::optional<OpenDoc>& slot) -> Result<AnchorContext> {
    Result<OpenDoc*> open = store::require_open(slot);
    if (!open) return Err{open.error()};
    const Doc& doc = (*open)->doc;
    const Node* n = doc.get(anchor);
    if (!n) return Err{"unknown node " + anchor};
    // Copies the path and title, so the result stays usable after the document is edited or
    // closed.
    AnchorContext c{(*open)->path, n->title, anchor_context(doc, anchor, mode, selection)};
    if (mode == "reverse-outline") c.context += compiled_subtree(doc, anchor);
    return c;
  });
}

// Cannot fail: a different document, a missing anchor and an error from locked all give empty
// text, and the replay then goes on with the persona alone. No selection is passed.
std::string replay_context(store::DocState& docs, const std::string& doc_path, const std::string& anchor,
                           const std::string& mode) {
  Result<std::string> c = docs.locked<std::string>([&](std::optional<OpenDoc>& slot) -> Result<std::string> {
    if (!slot || !store::same_path(slot->path, doc_path) || !slot->doc.get(anchor)) return std::string();
    return anchor_context(slot->doc, anchor, mode, std::nullopt);
  });
  return c ? *c : std::string();
}

Result<std::pair<std::string, std::string>> doc_and_title(store::DocState& docs, const std::string& anchor) {
  using Found = std::pair<std::string, std::string>;
  return docs.locked<Found>([&](std::optional<OpenDoc>& slot) -> Result<Found> {
    Result<OpenDoc*> open = store::require_open(slot);
    if (!open) return Err{open.error()};
    const Node* n = (*open)->doc.get(anchor);
    if (!n) return Err{"unknown node " + anchor};
    // The title is trimmed at both ends, so "  Intro " comes back as "Intro"; doc_context leaves
    // it as it is.
    return Found{(*open)->path, std::string(scan::trim_end_ws(scan::trim_start_ws(n->title)))};
  });
}

}  // namespace plumeo::discuss
