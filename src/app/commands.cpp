#include "app/commands.h"

#include <cstdlib>
#include <unordered_map>

#include "util/args.h"
#include "util/log.h"

namespace plumeo {
namespace {

// True when the brackets of `text` (outside strings) never open more than
// `max_depth` deep. One pass without recursion, run before any tree is built.
bool depth_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Builds the value as the library's own parser does (a repeated key keeps
// its first place and takes the last value), but finds repeated keys through
// a hash index: the ordered object looks each key up by a scan, so a body of
// n keys cost n²/2 comparisons (160,000 keys took 30 s of a core).
class ValueBuilder {
 public:
  using string_t = Json::string_t;
  using Members = std::vector<std::pair<const string_t, Json>>;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json(std::move(v))); }
  bool start_object(size_t) { return open(Json::object()); }
  bool start_array(size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    Level& level = stack_.back();
    // The ordered object is a list of pairs underneath; it is filled as one.
    Members& members = level.value->get_ref<Json::object_t&>();
    if (const std::optional<size_t> at = level.find(members, k)) {
      slot_ = &members[*at].second;
      return true;
    }
    if (!level.index.empty() || members.size() >= kScanLimit) {
      if (level.index.empty())
        for (size_t i = 0; i < members.size(); ++i) level.index.emplace(members[i].first, i);
      level.index.emplace(k, members.size());
    }
    // Straight onto the list: the map's own insert would scan it again.
    members.emplace_back(std::move(k), Json());
    slot_ = &members.back().second;
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  Json take() { return std::move(root_); }

 private:
  // Below this many members a scan is cheaper than keeping an index.
  static constexpr size_t kScanLimit = 16;

  struct Level {
    Json* value;
    std::unordered_map<string_t, size_t> index;  // filled once the object outgrows a scan
    std::optional<size_t> find(const Members& members, const string_t& k) const {
      if (!index.empty()) {
        const auto it = index.find(k);
        return it == index.end() ? std::nullopt : std::optional<size_t>(it->second);
      }
      for (size_t i = 0; i < members.size(); ++i)
        if (members[i].first == k) return i;
      return std::nullopt;
    }
  };

  // Places a value where the parser stands; the new value's address.
  Json* place(Json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& top = *stack_.back().value;
    if (top.is_array()) {
      top.get_ref<Json::array_t&>().push_back(std::move(v));
      return &top.get_ref<Json::array_t&>().back();
    }
    *slot_ = std::move(v);
    return slot_;
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& container) {
    stack_.push_back(Level{place(std::move(container)), {}});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Level> stack_;
  Json* slot_ = nullptr;  // the value of the key just read
};

}  // namespace

void CommandTable::add(const std::string& name, ArgNames args, Handler handler) {
  if (!handlers_.emplace(name, Entry{std::move(args), std::move(handler)}).second) {
    logger("app")->critical("command {} registered twice", name);
    std::abort();
  }
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : handlers_) out.push_back(name);
  return out;
}

Result<Json> CommandTable::call(const std::string& name, const Json& args) const {
  const auto it = handlers_.find(name);
  if (it == handlers_.end()) return Err{"unknown command " + clipped(name)};
  Result<Json> answer = [&]() -> Result<Json> {
    try {
      return it->second.handler(args);
    } catch (const std::exception& e) {
      logger("app")->error("command {} failed: {}", name, e.what());
      return Err{std::string(e.what())};
    }
  }();
  // A message that repeats a huge input would be copied into the answer and
  // the log several times over; no message a writer reads is this long.
  if (!answer && answer.error().size() > kMaxErrorBytes) return Err{clipped(answer.error(), kMaxErrorBytes)};
  return answer;
}

Result<Json> parse_body(std::string_view text, int max_depth) {
  if (!depth_within(text, max_depth))
    return Err{"the body nests deeper than " + std::to_string(max_depth) + " levels"};
  ValueBuilder builder;
  if (!Json::sax_parse(text, &builder)) return Err{"the body is not JSON"};
  return builder.take();
}

Json envelope(const Result<Json>& answer) {
  if (answer) return Json{{"ok", answer.value()}};
  return Json{{"err", answer.error()}};
}

Json envelope(Result<Json>&& answer) {
  if (!answer) return Json{{"err", answer.error()}};
  Json out = Json::object();
  out["ok"] = std::move(*answer);
  return out;
}

Result<Json> no_args(const Json& args, std::string_view record) {
  return ArgReader(args, record).finish(Json(nullptr));
}

}  // namespace plumeo
