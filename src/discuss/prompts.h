// What the assistant program is told: the personas of the four modes, the
// anchor context that describes the writer's section, the compiled subtree
// of a reverse outline, the closing request and the replay of a transcript
// after a lost session. The texts are the system's own, word for word. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "discuss/record.h"
#include "model.h"

namespace plumeo::discuss {

// True for "chat", "research", "audit" and "reverse-outline".
bool known_mode(std::string_view mode);
// The persona of a mode; an unknown mode gets the thinking partner.
std::string_view persona(std::string_view mode);
// The request that asks for the archive summary when a discussion closes.
std::string_view closing_request();

// The anchor node described for the assistant; starts with two line feeds.
// The anchor must exist in the tree.
std::string anchor_context(const Doc& doc, const std::string& anchor, const std::string& mode,
                           const std::optional<std::string>& selection);
// The reverse outline's addition: the anchor's subtree compiled as a reader
// would see it, under its heading text.
std::string compiled_subtree(const Doc& doc, const std::string& anchor);

// The first message to a fresh session that replaces a lost one: the
// archived transcript (its tail after the summary when it is long), then the
// closing request or the request to carry on.
std::string replay_prompt(const DiscussionFile& d, bool closing);

}  // namespace plumeo::discuss
