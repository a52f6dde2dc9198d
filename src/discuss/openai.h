// The OpenAI-compatible chat-completions wire: the request body of one turn,
// the server-sent events of its streamed answer, and a failed answer put in
// one sentence. No I/O here: discuss/bridge.cpp does the talking.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discuss/provider.h"

namespace plumeo::discuss::openai {

struct Message {
  std::string role;  // "system", "user" or "assistant"
  std::string content;
};

// {"model", "messages", "stream": true, "stream_options": {"include_usage": true}}
std::string request_body(const std::string& model, const std::vector<Message>& messages);

// Splits a byte stream into the data of its events, across any cut between
// pieces; several "data:" lines of one event are joined by a line feed.
class SseSplitter {
 public:
  // The events completed by this piece.
  std::vector<std::string> feed(std::string_view piece);

 private:
  std::string line_;
  std::string data_;
  bool has_data_ = false;
};

// What one event's data says.
struct Chunk {
  std::string text;            // the reply's next words
  bool done = false;           // "[DONE]"
  bool finished = false;       // a choice gave its finish_reason
  std::optional<uint64_t> reasoning_chars;  // thinking shown as "reasoning_content"
  std::string error;           // the service's own error message, sent in the stream
};
Chunk parse_chunk(std::string_view data);

// Why a request failed, in one sentence: by status with the service's own
// message when its body holds one, or by the transfer's failure.
std::string status_sentence(long status, std::string_view body);
// The failure's reason as the page names it.
std::string status_reason(long status);

}  // namespace plumeo::discuss::openai
