/*
 * Gathers web addresses from a text in three passes into one list: markdown links, then bare http,
 * then bare https. The links must go first, because the bare passes skip an address already in the
 * list and would otherwise store it without its title. A second step merges such a list into a
 * lasting one, with the exact url text as the key.
 */
#include "discuss/sources.h"

#include <algorithm>
#include <array>

#include "parse/scan.h"

namespace plumeo::discuss {
namespace {

constexpr size_t kMinBareUrl = 9;  // "http://" and two more bytes

std::string_view trim(std::string_view s) { return scan::trim_end_ws(scan::trim_start_ws(s)); }

bool web_url(std::string_view url) {
  return (url.size() > 6 && url.starts_with("http://")) || (url.size() >= 8 && url.starts_with("https://"));
}

bool has_url(const std::vector<SourceRef>& list, std::string_view url) {
  return std::any_of(list.begin(), list.end(), [&](const SourceRef& s) { return s.url == url; });
}

// Byte length of a stop-set character at s[pos], or 0.
size_t stop_at(std::string_view s, size_t pos) {
  if (std::string_view("<>\"')]}").find(s[pos]) != std::string_view::npos) return 1;
  // Each of these takes several bytes in UTF-8, so it is compared whole; a search for single bytes
  // would also match parts of other characters.
  static constexpr std::array<std::string_view, 6> kWide = {"，", "。", "；", "、", "」", "》"};
  for (std::string_view w : kWide)
    if (s.substr(pos).starts_with(w)) return w.size();
  return 0;
}

void markdown_links(std::string_view text, std::vector<SourceRef>& out) {
  size_t i = text.find('[');
  while (i != std::string_view::npos) {
    const size_t close = text.find(']', i + 1);
    if (close == std::string_view::npos) {
      i = text.find('[', i + 1);
      continue;
    }
    if (close + 1 < text.size() && text[close + 1] == '(') {
      const size_t end = text.find(')', close + 2);
      if (end != std::string_view::npos) {
        const std::string_view url = trim(text.substr(close + 2, end - close - 2));
        if (web_url(url)) {
          const std::string_view title = trim(text.substr(i + 1, close - i - 1));
          out.push_back({title.empty() ? std::nullopt : std::optional<std::string>(title), std::string(url)});
        }
      }
    }
    i = text.find('[', close + 1);
  }
}

std::string_view bare_url_at(std::string_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && !scan::ws_at(text, end) && !stop_at(text, end)) ++end;
  std::string_view url = text.substr(pos, end - pos);
  while (!url.empty() && std::string_view(",.:;").find(url.back()) != std::string_view::npos) url.remove_suffix(1);
  return url;
}

void bare_urls(std::string_view text, std::string_view scheme, std::vector<SourceRef>& out) {
  // The search goes on one byte later, not after the address, so one address inside another's
  // query is found too.
  for (size_t pos = text.find(scheme); pos != std::string_view::npos; pos = text.find(scheme, pos + 1)) {
    const std::string_view url = bare_url_at(text, pos);
    if (url.size() >= kMinBareUrl && !has_url(out, url)) out.push_back({std::nullopt, std::string(url)});
  }
}

}  // namespace

std::vector<SourceRef> extract_sources(std::string_view text) {
  std::vector<SourceRef> out;
  markdown_links(text, out);
  bare_urls(text, "http://", out);
  bare_urls(text, "https://", out);
  return out;
}

void add_sources(std::vector<SourceRef>& sources, const std::vector<SourceRef>& found) {
  for (const SourceRef& s : found) {
    // Looked up afresh for each item, so a url that markdown_links listed twice is merged here as
    // well. The first title met stays.
    const auto known = std::find_if(sources.begin(), sources.end(), [&](const SourceRef& k) { return k.url == s.url; });
    if (known == sources.end())
      sources.push_back(s);
    else if (!known->title)
      known->title = s.title;
  }
}

}  // namespace plumeo::discuss
