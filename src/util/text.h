// Text: an immutable, reference-counted string. Node bodies and heading lines
// are held as Text so that copying a tree shares every byte it does not change.
// One allocation holds the count and the bytes; the empty text allocates none.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace plumeo {

class Text {
 public:
  Text() = default;
  explicit Text(std::string_view s) : rep_(s.empty() ? nullptr : make(s)) {}
  explicit Text(const std::string& s) : Text(std::string_view(s)) {}
  explicit Text(const char* s) : Text(std::string_view(s)) {}
  Text(const Text& o) noexcept : rep_(o.rep_) {
    if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Text(Text&& o) noexcept : rep_(o.rep_) { o.rep_ = nullptr; }
  Text& operator=(Text o) noexcept {
    std::swap(rep_, o.rep_);
    return *this;
  }
  ~Text() { release(); }

  std::string_view view() const { return rep_ ? std::string_view(rep_->data, rep_->size) : std::string_view(); }
  operator std::string_view() const { return view(); }  // NOLINT: a Text reads as a string
  std::string str() const { return std::string(view()); }
  size_t size() const { return rep_ ? rep_->size : 0; }
  bool empty() const { return rep_ == nullptr; }
  // True when both share one buffer: equal without looking at the bytes.
  bool same_buffer(const Text& o) const { return rep_ == o.rep_; }

  friend bool operator==(const Text& a, const Text& b) { return a.same_buffer(b) || a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  struct Rep {
    std::atomic<uint32_t> refs;
    size_t size;
    char data[1];
  };

  static Rep* make(std::string_view s) {
    void* mem = std::malloc(offsetof(Rep, data) + s.size());
    if (!mem) throw std::bad_alloc();
    Rep* r = static_cast<Rep*>(mem);
    new (&r->refs) std::atomic<uint32_t>(1);
    r->size = s.size();
    std::memcpy(r->data, s.data(), s.size());
    return r;
  }
  void release() {
    if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      rep_->refs.~atomic();
      std::free(rep_);
    }
  }

  Rep* rep_ = nullptr;
};

}  // namespace plumeo
