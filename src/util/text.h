// Text: an immutable, reference-counted string. Node bodies and heading lines
// are held as Text so that copying a tree shares every byte it does not change.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace plumeo {

class Text {
 public:
  Text() = default;
  explicit Text(std::string s)
      : s_(s.empty() ? nullptr : std::make_shared<const std::string>(std::move(s))) {}
  explicit Text(std::string_view s) : Text(std::string(s)) {}
  explicit Text(const char* s) : Text(std::string_view(s)) {}

  std::string_view view() const { return s_ ? std::string_view(*s_) : std::string_view(); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  size_t size() const { return s_ ? s_->size() : 0; }
  bool empty() const { return size() == 0; }
  // True when both share one buffer: equal without looking at the bytes.
  bool same_buffer(const Text& o) const { return s_ == o.s_; }

  friend bool operator==(const Text& a, const Text& b) {
    return a.same_buffer(b) || a.view() == b.view();
  }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  std::shared_ptr<const std::string> s_;
};

}  // namespace plumeo
