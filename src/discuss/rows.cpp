// The discussions as rows of the side panel's one list, shaped like the
// materials' entries (kind "discussion").
#include <algorithm>

#include "discuss/commands.h"
#include "materials/material.h"

namespace plumeo::discuss {
namespace {

constexpr size_t kTitleChars = 90;
constexpr size_t kDetailChars = 200;

// The first user turn alone decides: if its first line comes back empty, the anchor's title is
// used and later user turns are not tried.
std::string row_title(const DiscussionFile& f) {
  for (const Turn& t : f.turns) {
    if (t.role != "user") continue;
    std::string line = materials::first_line(t.text, kTitleChars);
    return line.empty() ? f.anchor_title : line;
  }
  return f.anchor_title;
}

// An absent summary and one whose first line is empty both give JSON null, so a row never carries
// an empty string here.
Json row_detail(const DiscussionFile& f) {
  if (!f.summary) return nullptr;
  std::string line = materials::first_line(*f.summary, kDetailChars);
  return line.empty() ? Json(nullptr) : Json(std::move(line));
}

}  // namespace

std::vector<Json> material_rows(DiscussState& app, const std::string& doc_path) {
  // The live ids are copied before the files are read, so live_ids has released the registry lock
  // by then. A process that starts or ends during the scan is shown as it stood at the copy.
  const std::vector<std::string> live = app.live_ids();
  std::vector<Json> rows;
  for (const DiscussionFile& f : scan_files(doc_path)) {
    Json j;
    j["id"] = f.id;
    j["kind"] = "discussion";
    j["anchor"] = f.anchor;
    j["anchorTitle"] = f.anchor_title;
    j["updatedAt"] = f.updated_at;
    j["note"] = nullptr;
    j["title"] = row_title(f);
    j["detail"] = row_detail(f);
    j["url"] = nullptr;
    j["mode"] = f.mode;
    j["live"] = std::find(live.begin(), live.end(), f.id) != live.end();
    j["turns"] = f.turns.size();
    j["mime"] = nullptr;
    j["bytes"] = nullptr;
    j["blobPath"] = nullptr;
    rows.push_back(std::move(j));
  }
  return rows;
}

}  // namespace plumeo::discuss
