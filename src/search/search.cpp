// Each field is searched as the editor would show it (line breaks as "\n")
// and, for a search that ignores case, through a folded copy whose bytes line
// up with the text's, so a position in one is a position in the other.
#include "search/search.h"

#include <string.h>

#include <cstring>
#include <string_view>

#include "model.h"

namespace plumeo {
namespace {

constexpr size_t kContext = 30;  // scalars shown either side of a match

bool is_cont(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t utf16_units(std::string_view s) {
  size_t n = 0;
  for (const char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80 || (b >= 0xC0 && b < 0xF0)) ++n;
    else if (b >= 0xF0) n += 2;
  }
  return n;
}

// CRLF and a lone CR become "\n", as the editor reads them.
std::string_view editor_text(std::string_view raw, std::string& buf) {
  if (raw.find('\r') == std::string_view::npos) return raw;
  buf.clear();
  buf.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\r') buf.push_back(raw[i]);
    else if (i + 1 >= raw.size() || raw[i + 1] != '\n') buf.push_back('\n');
  }
  return buf;
}

// ASCII capitals and the Latin-1 capitals (U+00C0–U+00DE but ×) to small
// letters; each keeps its byte length. The ASCII pass has no branches, so the
// compiler runs it many bytes at a time; the rare two-byte letters follow.
std::string_view folded(std::string_view s, std::string& buf) {
  buf.assign(s);
  char* p = buf.data();
  const size_t n = buf.size();
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    p[i] = static_cast<char>(b + (static_cast<unsigned char>(b - 'A') < 26 ? 32 : 0));
  }
  for (const char* at = static_cast<const char*>(std::memchr(p, 0xC3, n)); at != nullptr;
       at = static_cast<const char*>(std::memchr(at + 1, 0xC3, n - static_cast<size_t>(at + 1 - p)))) {
    const size_t i = static_cast<size_t>(at - p);
    if (i + 1 >= n) break;
    const auto c = static_cast<unsigned char>(p[i + 1]);
    if (c >= 0x80 && c <= 0x9E && c != 0x97) p[i + 1] = static_cast<char>(c + 0x20);
  }
  return buf;
}

// An ASCII letter or a Latin-1 letter (either case): what folding may change.
bool has_cased_letter(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (static_cast<unsigned char>((b | 0x20) - 'a') < 26) return true;
    if (b == 0xC3 && i + 1 < s.size()) {
      const auto c = static_cast<unsigned char>(s[i + 1]);
      if (c >= 0x80 && c <= 0xBE && c != 0x97 && c != 0xB7) return true;
    }
  }
  return false;
}

// glibc's memmem outruns string_view::find on short needles over long text.
size_t find_in(std::string_view hay, std::string_view needle, size_t from) {
  if (from > hay.size()) return std::string_view::npos;
  const void* at = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - hay.data()) : std::string_view::npos;
}

char32_t decode_at(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

bool latin_word_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// The scalar that ends just before byte `at`.
char32_t scalar_before(std::string_view s, size_t at) {
  size_t i = at - 1;
  while (i > 0 && is_cont(s[i])) --i;
  return decode_at(s, i);
}

bool whole_word_at(std::string_view text, size_t at, size_t len, std::string_view needle) {
  if (latin_word_char(decode_at(needle, 0)) && at > 0 && latin_word_char(scalar_before(text, at))) return false;
  if (latin_word_char(scalar_before(needle, needle.size())) && at + len < text.size() &&
      latin_word_char(decode_at(text, at + len)))
    return false;
  return true;
}

struct Cursor {  // walks a field forward, converting byte positions to UTF-16
  size_t byte = 0, unit = 0;
  size_t units_at(std::string_view s, size_t at) {
    unit += utf16_units(s.substr(byte, at - byte));
    byte = at;
    return unit;
  }
};

std::string make_snippet(std::string_view text, size_t at, size_t len, SearchMatch& m) {
  size_t start = at;
  for (size_t n = 0; start > 0 && text[start - 1] != '\n' && n < kContext; ++n) {
    --start;
    while (start > 0 && is_cont(text[start])) --start;
  }
  size_t end = at + len;
  for (size_t n = 0; end < text.size() && text[end] != '\n' && n < kContext; ++n) {
    ++end;
    while (end < text.size() && is_cont(text[end])) ++end;
  }
  std::string out = start > 0 && text[start - 1] != '\n' ? "…" : "";
  const size_t lead = out.empty() ? 0 : 1;
  out.append(text.substr(start, end - start));
  if (end < text.size() && text[end] != '\n') out.append("…");
  for (char& c : out)
    if (c == '\n' || c == '\t') c = ' ';
  m.mark_from = lead + utf16_units(text.substr(start, at - start));
  m.mark_to = m.mark_from + utf16_units(text.substr(at, len));
  return out;
}

class Searcher {
 public:
  Searcher(const SearchQuery& q, size_t cap, SearchResult& out) : q_(q), cap_(cap), out_(out) {
    needle_ = editor_text(q.text, needle_buf_);
    if (!q.match_case) {
      const std::string_view raw = needle_;
      needle_ = folded(raw, needle_fold_);
      // A query without letters that fold (Chinese, digits) matches the same
      // places in the text as it stands: the copy is not needed.
      fold_ = has_cased_letter(raw);
    }
  }

  void field(const std::string& node, bool title, std::string_view raw) {
    if (needle_.empty() || raw.size() < needle_.size()) return;
    const std::string_view text = editor_text(raw, text_buf_);
    const std::string_view hay = fold_ ? folded(text, fold_buf_) : text;
    Cursor cursor;
    for (size_t at = find_in(hay, needle_, 0); at != std::string_view::npos; at = find_in(hay, needle_, at)) {
      if (q_.whole && !whole_word_at(hay, at, needle_.size(), needle_)) {
        at += 1;
        continue;
      }
      if (++out_.total <= cap_) {
        SearchMatch m{node, title, 0, 0, {}, 0, 0};
        m.from = cursor.units_at(text, at);
        m.to = cursor.units_at(text, at + needle_.size());
        m.snippet = make_snippet(text, at, needle_.size(), m);
        out_.matches.push_back(std::move(m));
      }
      at += needle_.size();
    }
  }

 private:
  const SearchQuery& q_;
  size_t cap_;
  SearchResult& out_;
  std::string needle_buf_, needle_fold_, text_buf_, fold_buf_;
  std::string_view needle_;
  bool fold_ = false;
};

}  // namespace

SearchResult search_doc(const Doc& doc, const SearchQuery& query, size_t cap) {
  SearchResult out;
  Searcher searcher(query, cap, out);
  // Document order, skipping the graveyard's subtree unless asked; the stack
  // holds at most size() entries, so corrupted child lists cannot loop.
  std::vector<std::string_view> stack{kRootId};
  size_t visited = 0;
  while (!stack.empty() && visited++ <= doc.size()) {
    const Node* n = doc.get(stack.back());
    stack.pop_back();
    if (!n || (n->role == NodeRole::Grave && !query.grave)) continue;
    if (n->id != kRootId) searcher.field(n->id, true, n->title);
    searcher.field(n->id, false, n->body.view());
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

}  // namespace plumeo
