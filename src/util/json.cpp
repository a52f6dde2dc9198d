#include "util/json.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace plumeo {
namespace {

using Json = nlohmann::ordered_json;

// The written length of value when nothing in it needs escaping: enough to
// size the answer once instead of growing a book's 14 MB by doubling.
size_t plain_length(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      size_t n = 2;
      for (const auto& [key, item] : value.items()) n += key.size() + 4 + plain_length(item);
      return n;
    }
    case Json::value_t::array: {
      size_t n = 2;
      for (const Json& item : value) n += 1 + plain_length(item);
      return n;
    }
    case Json::value_t::string: return value.get_ref<const std::string&>().size() + 2;
    default: return 24;  // numbers, true, false, null
  }
}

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

std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

std::string utf8_json(const Json& value) {
  std::string out;
  // Escapes (a line feed, a quote) make the text a little longer: one growth.
  const size_t plain = plain_length(value);
  out.reserve(plain + plain / 16);
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
  return out;
}

Result<Json> parse_body(std::string_view text, int max_depth) {
  if (!depth_within(text, max_depth))
    return Err{"the body nests deeper than " + std::to_string(max_depth) + " levels"};
  ValueBuilder builder;
  if (!Json::sax_parse(text, &builder)) return Err{"the body is not JSON"};
  return builder.take();
}

}  // namespace plumeo
