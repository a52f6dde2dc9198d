// Decoding a command's JSON argument object, the same way for every command.
// An ArgReader hands out fields one by one and remembers the first problem,
// worded as a strict JSON decoder words it:
//   missing field `title`
//   invalid type: integer `5`, expected a string
//   unknown variant `grow`, expected one of `add`, `child`, …
// A wrong type wins over a missing field, as when the decoder meets the bad
// member before it notices the absent one. Members nobody asks for are ignored.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace plumeo {

class ArgReader {
 public:
  // `expecting` names the whole record in a type refusal, for example
  // "struct NodeArgs" or "internally tagged enum Verb".
  // The reader keeps a reference to `args`, which must outlive it.
  ArgReader(const nlohmann::ordered_json& args, std::string_view expecting);
  ArgReader(nlohmann::ordered_json&&, std::string_view) = delete;

  // Required string.
  std::string string(std::string_view key);
  // A required string naming a file: refused when it holds a control byte
  // (the system would cut it at a NUL and write elsewhere) or is longer than
  // any path the system takes. The refusal never echoes the path itself.
  std::string path(std::string_view key);
  // Absent or null give nothing; otherwise as path().
  std::optional<std::string> optional_path(std::string_view key);
  // Absent or null give nothing.
  std::optional<std::string> optional_string(std::string_view key);
  std::optional<uint64_t> optional_u64(std::string_view key);
  bool boolean(std::string_view key);
  // Absent or null give nothing.
  std::optional<bool> optional_boolean(std::string_view key);
  // A required array, or nullptr (and a refusal).
  const nlohmann::ordered_json* sequence(std::string_view key);
  // A required member of any type (a nested record decoded by its own reader).
  const nlohmann::ordered_json* value(std::string_view key);
  // The tag of an internally tagged record: the index of its value in
  // `names`, or nothing (and a refusal) when absent, not a string or unknown.
  std::optional<size_t> tag(std::string_view key, std::span<const std::string_view> names);

  bool failed() const { return type_error_ || missing_; }
  // The refusal so far; meaningful only when failed().
  std::string error() const;

  // The decoded value, or the first problem met while reading it.
  template <class T>
  Result<T> finish(T value) const {
    if (failed()) return Err{error()};
    return value;
  }

 private:
  // The member, or nullptr when absent; notes a missing required field.
  const nlohmann::ordered_json* member(std::string_view key, bool required);
  void wrong_type(const nlohmann::ordered_json& value, std::string_view expected);
  // Nothing when `text` may name a file, else notes why not.
  void check_path(const std::string& text);

  const nlohmann::ordered_json* args_;  // nullptr once the whole record is refused
  std::optional<std::string> type_error_;
  std::optional<std::string> missing_;
};

// The members that readers of one argument object ask for, on this thread,
// while the watch lives: lets a test hold each handler to the names its
// command declares. Readers of nested records are not watched.
class ReadWatch {
 public:
  struct Read {
    std::string key;
    bool required;
  };
  explicit ReadWatch(const nlohmann::ordered_json& args);
  ~ReadWatch();
  ReadWatch(const ReadWatch&) = delete;
  ReadWatch& operator=(const ReadWatch&) = delete;

  const std::vector<Read>& reads() const { return reads_; }

 private:
  friend class ArgReader;
  const nlohmann::ordered_json* args_;
  ReadWatch* outer_;
  std::vector<Read> reads_;
};

// How a refusal shows an unexpected value: "integer `5`", "string \"x\"",
// "null", "map", "sequence", "boolean `true`", "floating point `1.5`".
// A long string is shown by its first bytes (see clipped()).
std::string describe_unexpected(const nlohmann::ordered_json& value);

// The longest path a command takes, in bytes (the system's PATH_MAX).
inline constexpr size_t kMaxPathBytes = 4096;
// How much of a caller's text an error message repeats.
inline constexpr size_t kMaxEchoBytes = 200;

// `text` as an error message repeats it: whole when short, else its first
// `limit` bytes (never half a UTF-8 character) and "… (N bytes)", so that
// echoing a 64 MB input costs nothing.
std::string clipped(std::string_view text, size_t limit = kMaxEchoBytes);

}  // namespace plumeo
