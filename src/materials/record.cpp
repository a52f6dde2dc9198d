// The material record: its id rule, file text, summary and the small text
// helpers the summary is made of. No I/O.
#include <algorithm>
#include <utility>

#include "materials/confined.h"
#include "materials/material.h"
#include "parse/scan.h"
#include "util/args.h"
#include "util/utf8.h"

namespace plumeo::materials {
namespace {

constexpr size_t kMaxIdBytes = 64;
// Both limits count characters, not bytes, and leave out the "…" that first_line adds, so a title
// cut at 90 comes out 91 characters long.
constexpr size_t kTitleChars = 90;
constexpr size_t kDetailChars = 200;

// Plain ASCII ranges, so the answer does not depend on the locale as isalnum would. "." and "/"
// fail, which keeps ".." and paths from passing as ids.
bool id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string_view trim_ws(std::string_view s) { return scan::trim_end_ws(scan::trim_start_ws(s)); }

// Byte offset just after the first n characters (Unicode scalar values) of
// valid UTF-8, or npos when the text has no more than n.
size_t after_chars(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
    // The count is compared before it grows, so the result is the lead byte of character n + 1 and
    // a cut there never splits a character. For "aéb" and n = 2, "é" takes bytes 1 and 2 and the
    // result is 3; for "aé" the loop runs out and gives npos.
    if (count++ == n) return i;
  }
  return std::string_view::npos;
}

void put_optional(Json& j, const char* key, const std::optional<std::string>& v) {
  if (v) j[key] = *v;
}

// The optional's first line, or null when it is absent or has no text.
Json line_or_null(const std::optional<std::string>& v, size_t n) {
  if (!v) return nullptr;
  std::string line = first_line(*v, n);
  // Text of blank lines alone counts as absent, so the page gets null, not "".
  return line.empty() ? Json(nullptr) : Json(std::move(line));
}

// The result is "" when there is nothing to show, where detail_of gives null. A kind other than
// the three known ones has no title.
std::string title_of(const MaterialFile& m) {
  const auto line = [](const std::optional<std::string>& v) { return v ? first_line(*v, kTitleChars) : ""; };
  if (m.kind == "quote") return line(m.text);
  if (m.kind == "file") return line(m.filename);
  if (m.kind != "link") return "";
  std::string title = line(m.title);
  // A link whose title is absent or blank is shown by its URL, cut to the same length.
  return title.empty() ? line(m.url) : title;
}

Json detail_of(const MaterialFile& m) {
  if (m.kind == "quote") return line_or_null(m.cite, kDetailChars);
  if (m.kind == "link") return line_or_null(m.excerpt, kDetailChars);
  return nullptr;
}

// Keeps the key with a null value, where put_optional drops the key: the summary has a fixed set
// of keys, the stored file does not.
template <class T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

Status checked_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdBytes || !std::all_of(id.begin(), id.end(), id_char))
    return Err{"invalid material id"};
  return {};
}

Json to_json(const MaterialFile& m) {
  Json j;
  // ordered_json keeps insertion order, so the order of these statements is the order of keys in
  // the file.
  j["id"] = m.id;
  j["anchor"] = m.anchor;
  j["anchor_title"] = m.anchor_title;
  j["kind"] = m.kind;
  put_optional(j, "note", m.note);
  j["created_at"] = m.created_at;
  j["updated_at"] = m.updated_at;
  put_optional(j, "url", m.url);
  put_optional(j, "title", m.title);
  put_optional(j, "excerpt", m.excerpt);
  put_optional(j, "text", m.text);
  put_optional(j, "cite", m.cite);
  put_optional(j, "blob", m.blob);
  put_optional(j, "filename", m.filename);
  put_optional(j, "mime", m.mime);
  if (m.bytes) j["bytes"] = *m.bytes;
  return j;
}

// The replace handler turns invalid UTF-8 into U+FFFD; the default one would throw from dump. The
// false argument leaves non-ASCII text unescaped.
std::string serialize(const MaterialFile& m) { return to_json(m).dump(2, ' ', false, Json::error_handler_t::replace); }

Result<MaterialFile> parse(std::string_view text) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::exception& e) {
    return Err{std::string("bad material file: ") + e.what()};
  }
  ArgReader r(j, "struct MaterialFile");
  MaterialFile m;
  m.id = r.string("id");
  m.anchor = r.string("anchor");
  // Here and for the two times, a missing value becomes "", since these fields are not optional in
  // the record.
  m.anchor_title = r.optional_string("anchor_title").value_or("");
  m.kind = r.string("kind");
  m.note = r.optional_string("note");
  m.created_at = r.optional_string("created_at").value_or("");
  m.updated_at = r.optional_string("updated_at").value_or("");
  m.url = r.optional_string("url");
  m.title = r.optional_string("title");
  m.excerpt = r.optional_string("excerpt");
  m.text = r.optional_string("text");
  m.cite = r.optional_string("cite");
  m.blob = r.optional_string("blob");
  m.filename = r.optional_string("filename");
  m.mime = r.optional_string("mime");
  m.bytes = r.optional_u64("bytes");
  // One check covers all the reads above, so a partly filled record is never returned.
  if (r.failed()) return Err{"bad material file: " + r.error()};
  return m;
}

std::optional<std::string> clean(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view t = trim_ws(*value);
  // A note of only white space becomes absent, and to_json then writes no "note" key.
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string first_line(std::string_view text, size_t n) {
  std::string_view line;
  // For "\n  \n hi", start goes 0, 1, 4 and the result is "hi". A last line without a newline ends
  // at text.size(), which puts start one past the size and ends the loop before substr could
  // throw. If every line is blank, the result is empty.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    line = trim_ws(text.substr(start, end - start));
    if (!line.empty()) break;
    start = end + 1;
  }
  const size_t cut = after_chars(line, n);
  if (cut == std::string_view::npos) return std::string(line);
  return std::string(line.substr(0, cut)) + "\u2026";
}

std::string mime_for(std::string_view extension) {
  // Extensions stand here in lower case and without the dot, the form import_into passes apart
  // from case. An entry with capitals would never match.
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"md", "text/plain"},   {"txt", "text/plain"},  {"markdown", "text/plain"}, {"png", "image/png"},
      {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"gif", "image/gif"},       {"svg", "image/svg+xml"},
      {"webp", "image/webp"}, {"heic", "image/heic"}, {"m4a", "audio/mp4"},       {"mp4", "audio/mp4"},
      {"mp3", "audio/mpeg"},  {"wav", "audio/wav"},   {"aif", "audio/aiff"},      {"aiff", "audio/aiff"},
      {"caf", "audio/x-caf"}, {"pdf", "application/pdf"},
  };
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [ext, mime] : kTable)
    if (ext == lower) return std::string(mime);
  return "application/octet-stream";
}

Json meta_of(const MaterialFile& m, const std::string& folder) {
  Json j;
  j["id"] = m.id;
  j["kind"] = m.kind;
  j["anchor"] = m.anchor;
  j["anchorTitle"] = m.anchor_title;
  j["updatedAt"] = m.updated_at;
  // Only the summary is shortened, to one line of at most 200 characters before the "…"; the
  // record keeps the whole note.
  j["note"] = line_or_null(m.note, kDetailChars);
  j["title"] = title_of(m);
  j["detail"] = detail_of(m);
  j["url"] = or_null(m.url);
  // These three are null for every material, as the record has no fields behind them.
  j["mode"] = nullptr;
  j["live"] = nullptr;
  j["turns"] = nullptr;
  j["mime"] = or_null(m.mime);
  j["bytes"] = or_null(m.bytes);
  // A hand-edited blob that leads out of the folder is not offered to the page to load.
  const bool inside = m.blob && inside_parts(*m.blob);
  // The folder comes from the file system and may hold bytes that are not UTF-8, which a default
  // dump would refuse. "/d/materials" and "blobs/A.png" give "/d/materials/blobs/A.png".
  j["blobPath"] = inside ? Json(lossy_utf8(folder + "/" + *m.blob)) : Json(nullptr);
  return j;
}

}  // namespace plumeo::materials
