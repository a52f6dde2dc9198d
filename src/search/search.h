// Finding a phrase across the whole document: titles and bodies in document
// order, the query taken as plain text (never a pattern). Offsets are UTF-16
// units of the field as the editor holds it, where a CRLF is one line break.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace plumeo {

class Doc;

struct SearchQuery {
  std::string text;
  bool match_case = false;  // false: Latin letters match either case
  bool whole = false;       // Latin words match whole words only
  bool grave = false;       // include the graveyard
};

struct SearchMatch {
  std::string node;
  bool title = false;  // the match is in the title, else in the body
  size_t from = 0, to = 0;
  std::string snippet;  // the line around the match, shortened
  size_t mark_from = 0, mark_to = 0;  // the match within the snippet (UTF-16)
};

struct SearchResult {
  size_t total = 0;  // every match, also past the cap
  std::vector<SearchMatch> matches;
};

inline constexpr size_t kMaxSearchMatches = 1000;

SearchResult search_doc(const Doc& doc, const SearchQuery& query, size_t cap = kMaxSearchMatches);

}  // namespace plumeo
