// Result<T>: a value or the message that refuses it; Status (Result<void>):
// done, or the message that refuses it. Core modules return it
// where src/app code would use std::expected, which clang 14 (the fuzzer's
// compiler) lacks.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace plumeo {

// The refusal: exactly the text the caller shows or forwards.
struct Err {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Err err) : v_(std::in_place_index<1>, std::move(err)) {}    // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Precondition: ok().
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Precondition: !ok().
  const std::string& error() const { return std::get<1>(v_).message; }

 private:
  std::variant<T, Err> v_;
};

// Done, or the refusal: never an optional whose presence means failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;                                                   // done
  Result(Err err) : failed_(true), message_(std::move(err.message)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  // Precondition: !ok().
  const std::string& error() const { return message_; }

 private:
  bool failed_ = false;
  std::string message_;
};

using Status = Result<void>;

}  // namespace plumeo
