// A discussion held with an OpenAI-compatible service instead of the claude
// program: a thread that reads the same JSON-line messages from a pipe,
// streams each turn from the service, and writes back the lines the claude
// program would (init, text deltas, the assistant's message, the result), so
// the one reader (discuss/reader.cpp) files turns and sends events for both.
// The service keeps no sessions: a resume is refused, and the reader replays
// the transcript. Closing the input pipe stops the thread mid-answer.
#pragma once

#include <string>

#include "discuss/provider.h"
#include "discuss/state.h"
#include "util/child.h"

namespace plumeo::discuss {

struct BridgeArgs {
  ProviderSettings settings;
  std::string key;  // empty: no Authorization header
  std::string mode;
  std::string system_prompt;
  bool resume = false;
};

// Starts the thread (counted in `app`); its pipe ends as a Child without a
// process (pid -1). The system's reason when it cannot start.
Result<Child> start_bridge(DiscussState& app, BridgeArgs args);

// One short question to the service with these settings, as a writer's
// check that they work: its answer, or why it failed in one sentence.
Result<std::string> probe_service(const ProviderSettings& s, const std::string& key);

// What a research discussion is told when the service has no web tools.
extern const char* const kNoWebTools;

}  // namespace plumeo::discuss
