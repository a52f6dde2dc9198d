/*
 * Turns a discussion record into JSON and back, without touching files or shared state. serialize
 * goes through to_json, and parse rebuilds the record from such text, with defaults for fields
 * that may be lacking. Errors come back as values: an ArgReader is read field by field and then
 * asked once whether anything failed, so a result is returned only after that question. meta_of
 * gives a shorter form with its own key names.
 */
#include "discuss/record.h"

#include <algorithm>

#include "util/args.h"

namespace plumeo::discuss {
namespace {

constexpr size_t kMaxIdBytes = 64;

// Plain ASCII ranges, independent of the locale. Neither dot nor slash passes, so an accepted id
// cannot act as a path step.
bool id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

Json or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json sources_json(const std::vector<SourceRef>& sources) {
  Json list = Json::array();
  for (const SourceRef& s : sources) list.push_back(source_json(s));
  return list;
}

// A null list means the member was absent or null and gives no turns. One bad entry fails the
// whole list, so a shortened discussion is never returned.
Result<std::vector<Turn>> read_turns(const Json* list) {
  std::vector<Turn> turns;
  if (!list) return turns;
  for (const Json& t : *list) {
    ArgReader r(t, "struct Turn");
    Turn turn{r.string("role"), r.string("text"), r.string("ts")};
    if (r.failed()) return Err{r.error()};
    turns.push_back(std::move(turn));
  }
  return turns;
}

Result<std::vector<SourceRef>> read_sources(const Json* list) {
  std::vector<SourceRef> sources;
  if (!list) return sources;
  for (const Json& s : *list) {
    ArgReader r(s, "struct SourceRef");
    SourceRef ref{r.optional_string("title"), r.string("url")};
    if (r.failed()) return Err{r.error()};
    sources.push_back(std::move(ref));
  }
  return sources;
}

// An optional array member: absent or null is empty, anything else but an array refused.
Result<const Json*> optional_array(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return static_cast<const Json*>(nullptr);
  if (!it->is_array()) return Err{"invalid type: " + describe_unexpected(*it) + ", expected a sequence"};
  // Points into j and copies nothing: j must outlive the pointer, as it does inside parse.
  return &*it;
}

}  // namespace

// Stands in for a record without an engine. The next serialize writes it out, so a later change of
// this value does not reach that record.
std::string default_engine() { return "lanxin-v1"; }

Status checked_id(std::string_view id) {
  // The empty test is needed because all_of is true for an empty range. 64 bytes pass, 65 do not.
  if (id.empty() || id.size() > kMaxIdBytes || !std::all_of(id.begin(), id.end(), id_char))
    return Err{"invalid discussion id"};
  return {};
}

Json source_json(const SourceRef& s) {
  Json j = Json::object();
  // An absent title leaves the key out, whereas to_json writes null for its own absent values.
  if (s.title) j["title"] = *s.title;
  j["url"] = s.url;
  return j;
}

Json to_json(const DiscussionFile& d) {
  Json j;
  j["id"] = d.id;
  j["anchor"] = d.anchor;
  j["anchor_title"] = d.anchor_title;
  j["mode"] = d.mode;
  j["state"] = d.state;
  j["engine"] = d.engine;
  j["session_id"] = or_null(d.session_id);
  j["created_at"] = d.created_at;
  j["updated_at"] = d.updated_at;
  j["closed_at"] = or_null(d.closed_at);
  Json turns = Json::array();
  for (const Turn& t : d.turns) turns.push_back(Json{{"role", t.role}, {"text", t.text}, {"ts", t.ts}});
  j["turns"] = std::move(turns);
  j["summary"] = or_null(d.summary);
  j["sources"] = sources_json(d.sources);
  return j;
}

std::string serialize(const DiscussionFile& d) {
  // With the replace handler, broken UTF-8 becomes U+FFFD; the default handler would throw, and
  // the record could not be written.
  return to_json(d).dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<DiscussionFile> parse(std::string_view text) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::exception& e) {
    return Err{e.what()};
  }
  ArgReader r(j, "struct DiscussionFile");
  DiscussionFile d;
  d.id = r.string("id");
  d.anchor = r.string("anchor");
  d.anchor_title = r.optional_string("anchor_title").value_or("");
  d.mode = r.string("mode");
  d.state = r.string("state");
  d.engine = r.optional_string("engine").value_or(default_engine());
  d.session_id = r.optional_string("session_id");
  d.created_at = r.optional_string("created_at").value_or("");
  d.updated_at = r.optional_string("updated_at").value_or("");
  d.closed_at = r.optional_string("closed_at");
  d.summary = r.optional_string("summary");
  if (r.failed()) return Err{r.error()};
  Result<const Json*> turns = optional_array(j, "turns");
  if (!turns) return Err{turns.error()};
  Result<const Json*> sources = optional_array(j, "sources");
  if (!sources) return Err{sources.error()};
  Result<std::vector<Turn>> t = read_turns(*turns);
  if (!t) return Err{t.error()};
  Result<std::vector<SourceRef>> s = read_sources(*sources);
  if (!s) return Err{s.error()};
  d.turns = std::move(*t);
  d.sources = std::move(*s);
  return d;
}

// turns is a count here, so three turns give 3 and not their texts. The caller supplies live,
// since the record itself does not hold it.
Json meta_of(const DiscussionFile& d, bool live) {
  Json j;
  j["id"] = d.id;
  j["anchor"] = d.anchor;
  j["anchorTitle"] = d.anchor_title;
  j["mode"] = d.mode;
  j["state"] = d.state;
  j["updatedAt"] = d.updated_at;
  j["turns"] = d.turns.size();
  j["summary"] = or_null(d.summary);
  j["sources"] = sources_json(d.sources);
  j["live"] = live;
  return j;
}

}  // namespace plumeo::discuss
