// A discussion as stored: one JSON file per discussion in the sidecar's
// "discussions" folder. This header is the record, its file format, the id
// rule and the list entry the page receives. No I/O.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace plumeo::discuss {

using Json = nlohmann::ordered_json;

struct Turn {
  std::string role;  // "user" or "assistant"
  std::string text;
  std::string ts;
  bool operator==(const Turn&) const = default;
};

struct SourceRef {
  std::optional<std::string> title;  // left out of the file when absent
  std::string url;
  bool operator==(const SourceRef&) const = default;
};

struct DiscussionFile {
  std::string id;
  std::string anchor;
  std::string anchor_title;
  std::string mode;   // "chat", "research", "audit" or "reverse-outline"
  std::string state;  // "open", "distilled" or "discarded"
  std::string engine;
  std::optional<std::string> session_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> closed_at;
  std::vector<Turn> turns;
  std::optional<std::string> summary;
  std::vector<SourceRef> sources;
  bool operator==(const DiscussionFile&) const = default;
};

// The persona engine every new file records.
std::string default_engine();

// Ids from outside: 1 to 64 ASCII letters, digits, "-" or "_", so that every
// id is a plain file name inside the discussions folder.
Status checked_id(std::string_view id);

Json source_json(const SourceRef& s);
// Every key, in the file's order.
Json to_json(const DiscussionFile& d);
// The file's text: two-space indentation.
std::string serialize(const DiscussionFile& d);
// `id`, `anchor`, `mode` and `state` are required; every other key takes its
// default when absent. The parse error alone (callers add their prefix).
Result<DiscussionFile> parse(std::string_view text);

// The list entry (DiscussionMeta).
Json meta_of(const DiscussionFile& d, bool live);

}  // namespace plumeo::discuss
