// One pass over the text, line by line: fences and comments are skipped
// whole, then each line's addresses and tags are blanked and what is left is
// counted. The page's copy of this rule must make the same decisions.
#include "search/count.h"

#include <cstdint>
#include <string>

#include "model.h"

namespace plumeo {
namespace {

// Decodes one scalar at `i` and advances; an invalid byte reads as U+FFFD.
char32_t next_scalar(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

bool is_cjk(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x2FA1F) ||                                           // Han
         (c >= 0x3040 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF && c != 0x30FB) ||  // Kana
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);  // Hangul
}

bool is_latin_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

bool is_apostrophe(char32_t c) { return c == '\'' || c == 0x2019; }

// Characters that end a bare address.
bool ends_url(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= ' ' || b >= 0x80 || c == '<' || c == '>' || c == '(' || c == ')' || c == '[' || c == ']' ||
         c == '"' || c == '`';
}

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_alnum(char c) { return ascii_alpha(c) || (c >= '0' && c <= '9'); }

bool starts_with_ci(std::string_view s, size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if ((s[i + k] | 0x20) != word[k]) return false;
  return true;
}

// Length of a bare address starting at i ("scheme://…", "mailto:…", "www.…"), or 0.
size_t url_at(std::string_view s, size_t i) {
  if (i > 0 && ascii_alnum(s[i - 1])) return 0;
  size_t j = i;
  if (starts_with_ci(s, i, "mailto:")) {
    j = i + 7;
  } else if (starts_with_ci(s, i, "www.")) {
    j = i + 4;
  } else {
    if (!ascii_alpha(s[i])) return 0;
    while (j < s.size() && (ascii_alnum(s[j]) || s[j] == '+' || s[j] == '.' || s[j] == '-')) ++j;
    if (s.substr(j, 3) != "://") return 0;
    j += 3;
  }
  while (j < s.size() && !ends_url(s[j])) ++j;
  return j - i;
}

// Length of an HTML tag "<a …>" or "</a>" on this line starting at i, or 0.
size_t tag_at(std::string_view s, size_t i) {
  size_t j = i + 1;
  if (j < s.size() && s[j] == '/') ++j;
  if (j >= s.size() || !ascii_alpha(s[j])) return 0;
  const size_t close = s.find('>', j);
  return close == std::string_view::npos ? 0 : close + 1 - i;
}

// A fence opening or closing line: up to three spaces, then three or more
// backticks or tildes. Sets the mark's character and length.
bool fence_line(std::string_view line, char& mark, size_t& len) {
  size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return false;
  const char c = line[i];
  size_t n = 0;
  while (i + n < line.size() && line[i + n] == c) ++n;
  if (n < 3) return false;
  mark = c;
  len = n;
  return true;
}

bool closes_fence(std::string_view line, char mark, size_t len) {
  char c = 0;
  size_t n = 0;
  if (!fence_line(line, c, n) || c != mark || n < len) return false;
  const size_t rest = line.find_first_not_of(std::string_view(&c, 1), line.find(c));
  return rest == std::string_view::npos || line.find_first_not_of(" \t\r", rest) == std::string_view::npos;
}

class Counter {
 public:
  size_t total = 0;

  void line(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
      if (in_comment_) {
        const size_t end = s.find("-->", i);
        if (end == std::string_view::npos) return;
        in_comment_ = false;
        i = end + 3;
        continue;
      }
      if (skip_markup(s, i)) continue;
      const char32_t c = next_scalar(s, i);
      add(c);
    }
    end_run();
  }

 private:
  // Markup and addresses at i are stepped over whole; true when one was.
  bool skip_markup(std::string_view s, size_t& i) {
    const char c = s[i];
    if (c == '<' && s.substr(i, 4) == "<!--") {
      end_run();
      in_comment_ = true;
      i += 4;
      return true;
    }
    size_t n = 0;
    if (c == '<') n = tag_at(s, i);
    else if (c == ']' && i + 1 < s.size() && s[i + 1] == '(') n = destination_at(s, i);
    else if (c == '[' && i + 1 < s.size() && s[i + 1] == '^') n = footnote_at(s, i);
    else if (ascii_alpha(c)) n = url_at(s, i);
    if (n == 0) return false;
    end_run();
    i += n;
    return true;
  }

  // "](address)" after a link's or image's text.
  static size_t destination_at(std::string_view s, size_t i) {
    const size_t close = s.find(')', i + 2);
    return close == std::string_view::npos ? 0 : close + 1 - i;
  }
  // "[^label]": a footnote's label is markup.
  static size_t footnote_at(std::string_view s, size_t i) {
    const size_t close = s.find(']', i + 2);
    if (close == std::string_view::npos || close == i + 2) return 0;
    return close + 1 - i;
  }

  void add(char32_t c) {
    if (is_latin_alnum(c)) {
      in_run_ = true;
      run_has_alnum_ = true;
      return;
    }
    if (is_apostrophe(c)) {
      in_run_ = true;
      return;
    }
    end_run();
    if (is_cjk(c)) ++total;
  }
  void end_run() {
    if (in_run_ && run_has_alnum_) ++total;
    in_run_ = run_has_alnum_ = false;
  }

  bool in_comment_ = false;
  bool in_run_ = false;
  bool run_has_alnum_ = false;

 public:
  bool in_comment() const { return in_comment_; }
};

}  // namespace

size_t count_words(std::string_view text) {
  Counter counter;
  char mark = 0;
  size_t fence = 0;  // the open fence's length; 0 outside a fence
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (fence > 0) {
      if (closes_fence(line, mark, fence)) fence = 0;
    } else if (!counter.in_comment() && fence_line(line, mark, fence)) {
      // The info string and the code are not prose.
    } else {
      counter.line(line);
    }
    at = end + 1;
  }
  return counter.total;
}

// The root's title is the file's stem, not prose of the writer's.
size_t node_count(const Node& n) { return count_words(n.body.view()); }

size_t subtree_count(const Doc& doc, std::string_view id) {
  size_t total = 0;
  doc.walk(id, [&](const Node& n) { total += node_count(n); });
  return total;
}

namespace {
// `depth` bounds the descent as walk() does, should child lists be corrupt.
size_t main_line_below(const Doc& doc, const Node& n, size_t depth) {
  size_t total = 0;
  for (const std::string& child : n.children) {
    const Node* c = doc.get(child);
    if (!c || c->role || c->aside || depth > doc.size()) continue;
    total += node_count(*c) + main_line_below(doc, *c, depth + 1);
  }
  return total;
}
}  // namespace

size_t main_line_count(const Doc& doc) {
  const Node* root = doc.get(kRootId);
  return root ? count_words(root->body.view()) + main_line_below(doc, *root, 0) : 0;
}

}  // namespace plumeo
