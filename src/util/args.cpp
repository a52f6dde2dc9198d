/*
 * Reads typed fields out of a JSON object and words the refusals. Each getter looks its key up
 * through member(), checks the type, and on a mismatch notes the problem and returns an empty
 * value instead of throwing. A caller can therefore read all fields in a row and ask once at the
 * end, through finish() or failed(). The first type or value problem and the first missing field
 * are kept apart, and error() prefers the former whichever came first. member() also reports
 * lookups to the ReadWatch active on the thread.
 */
#include "util/args.h"

#include <algorithm>
#include <cstdio>

namespace plumeo {
namespace {

using Json = nlohmann::ordered_json;

// The innermost live watch of this thread, or nullptr. Being per thread, it needs no lock and does
// not see readers on other threads.
thread_local ReadWatch* watching = nullptr;

// The wording depends on the count: two names give "expected `add` or `child`", three give
// "expected one of `add`, `child`, `grow`".
std::string quoted_list(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no variants";
  auto q = [](std::string_view s) {
    std::string out(1, '`');
    out.append(s).push_back('`');
    return out;
  };
  if (names.size() == 1) return "expected " + q(names[0]);
  if (names.size() == 2) return "expected " + q(names[0]) + " or " + q(names[1]);
  std::string out = "expected one of ";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + q(names[i]);
  return out;
}

// The length of the longest prefix of `text` within `limit` bytes that ends
// between two UTF-8 characters.
size_t utf8_cut(std::string_view text, size_t limit) {
  // Bytes of the form 10xxxxxx continue a character, so the cut steps back to a byte that starts
  // one. For "aé" (3 bytes) and a limit of 2, text[2] is the second byte of é, so n drops to 1.
  size_t n = std::min(limit, text.size());
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

std::string clipped(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::string out(text.substr(0, utf8_cut(text, limit)));
  return out + "… (" + std::to_string(text.size()) + " bytes)";
}

std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: {
      const std::string& text = value.get_ref<const std::string&>();
      if (text.size() <= kMaxEchoBytes) return "string " + value.dump();
      // The text is cut before dump() quotes it, which keeps escapes and the closing quote whole.
      // Cutting inside a character would make dump() throw, as it rejects malformed UTF-8 by
      // default.
      const size_t n = utf8_cut(text, kMaxEchoBytes);
      return "string " + Json(text.substr(0, n)).dump() + "… (" + std::to_string(text.size()) + " bytes)";
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unexpected value";
  }
}

ArgReader::ArgReader(const Json& args, std::string_view expecting) : args_(&args) {
  if (args.is_object()) return;
  wrong_type(args, expecting);
  // With no object to search, member() returns nullptr from here on without noting missing fields,
  // so the refusal of the whole record stands alone.
  args_ = nullptr;
}

ReadWatch::ReadWatch(const Json& args) : args_(&args), outer_(watching) { watching = this; }

// Watches form a stack linked through outer_, so they must end in the reverse order of their
// creation, on the same thread, as local variables do.
ReadWatch::~ReadWatch() { watching = outer_; }

std::string ArgReader::error() const { return type_error_ ? *type_error_ : missing_.value_or(""); }

const Json* ArgReader::member(std::string_view key, bool required) {
  if (!args_) return nullptr;
  // Objects are matched by address, not content, so a copy of the arguments is not watched. The
  // read is noted before the lookup and therefore counts even when the member is absent.
  if (watching && watching->args_ == args_) watching->reads_.push_back({std::string(key), required});
  const auto it = args_->find(key);
  if (it != args_->end()) return &*it;
  if (required && !missing_) missing_ = "missing field `" + std::string(key) + "`";
  return nullptr;
}

void ArgReader::wrong_type(const Json& value, std::string_view expected) {
  if (!type_error_) type_error_ = "invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

// Null is not taken as absent in a required field: it gives "invalid type: null, expected a
// string", whereas the optional getters return nothing for it without a refusal.
std::string ArgReader::string(std::string_view key) {
  const Json* v = member(key, /*required=*/true);
  if (v && v->is_string()) return v->get<std::string>();
  if (v) wrong_type(*v, "a string");
  return {};
}

void ArgReader::check_path(const std::string& text) {
  // An earlier type or value problem must stay the reported one, and the assignments below would
  // overwrite it.
  if (type_error_) return;
  if (text.size() > kMaxPathBytes) {
    type_error_ = "invalid value: a path of " + std::to_string(text.size()) + " bytes, expected at most " +
                  std::to_string(kMaxPathBytes);
    return;
  }
  // Taking the byte as unsigned matters: where char is signed, UTF-8 bytes from 0x80 up would be
  // negative, pass the < 0x20 test and get accented names refused.
  const auto bad = std::find_if(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  if (bad == text.end()) return;
  char code[8];
  // The path "a\nb" is reported as U+000A at byte 1. Six characters and the terminating NUL fit in
  // the 8 bytes.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(static_cast<unsigned char>(*bad)));
  type_error_ = std::string("invalid value: a path with the control character ") + code + " at byte " +
                std::to_string(bad - text.begin()) + ", expected a path without control characters";
}

std::string ArgReader::path(std::string_view key) {
  const Json* v = member(key, /*required=*/true);
  if (!v) return {};
  if (!v->is_string()) {
    wrong_type(*v, "a string");
    return {};
  }
  check_path(v->get_ref<const std::string&>());
  // failed() also covers fields read earlier, so a good path comes back empty after another
  // field's problem; finish() then reports that problem.
  return failed() ? std::string() : v->get<std::string>();
}

std::optional<std::string> ArgReader::optional_path(std::string_view key) {
  const Json* v = member(key, /*required=*/false);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) {
    wrong_type(*v, "a string");
    return std::nullopt;
  }
  check_path(v->get_ref<const std::string&>());
  return failed() ? std::nullopt : std::optional<std::string>(v->get<std::string>());
}

std::optional<std::string> ArgReader::optional_string(std::string_view key) {
  const Json* v = member(key, /*required=*/false);
  if (!v || v->is_null()) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  wrong_type(*v, "a string");
  return std::nullopt;
}

std::optional<uint64_t> ArgReader::optional_u64(std::string_view key) {
  const Json* v = member(key, /*required=*/false);
  if (!v || v->is_null()) return std::nullopt;
  // The unsigned test must come first, because is_number_integer() is true for unsigned values as
  // well. So 7 is returned, -3 becomes an invalid value, and 1.5 an invalid type.
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer()) {
    // A negative integer has the right type but a value out of range.
    if (!type_error_) type_error_ = "invalid value: integer `" + v->dump() + "`, expected u64";
  } else {
    wrong_type(*v, "u64");
  }
  return std::nullopt;
}

bool ArgReader::boolean(std::string_view key) {
  const Json* v = member(key, /*required=*/true);
  if (v && v->is_boolean()) return v->get<bool>();
  if (v) wrong_type(*v, "a boolean");
  return false;
}

std::optional<bool> ArgReader::optional_boolean(std::string_view key) {
  const Json* v = member(key, /*required=*/false);
  if (!v || v->is_null()) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  wrong_type(*v, "a boolean");
  return std::nullopt;
}

const Json* ArgReader::sequence(std::string_view key) {
  const Json* v = member(key, /*required=*/true);
  if (v && v->is_array()) return v;
  if (v) wrong_type(*v, "a sequence");
  return nullptr;
}

const Json* ArgReader::value(std::string_view key) { return member(key, /*required=*/true); }

std::optional<size_t> ArgReader::tag(std::string_view key, std::span<const std::string_view> names) {
  // The decoder reads the tag before anything else, so its refusal comes first.
  if (failed()) return std::nullopt;
  const Json* v = member(key, /*required=*/true);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    wrong_type(*v, "variant identifier");
    return std::nullopt;
  }
  const std::string& name = v->get_ref<const std::string&>();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  // Assigned without looking for an earlier problem, since the return at the top guarantees there
  // is none. The name is clipped because the caller chooses its length.
  type_error_ = "unknown variant `" + clipped(name) + "`, " + quoted_list(names);
  return std::nullopt;
}

}  // namespace plumeo
