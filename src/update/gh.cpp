/*
 * Asks the gh program for its output and reads a release out of such output. gh_output tries the
 * candidates through run_program until one gives an answer or a real failure; read_release takes
 * the JSON text and compares its tag with the version the caller passes as current.
 */
#include "update/gh.h"

#include <nlohmann/json.hpp>

#include "update/run.h"
#include "update/version.h"
#include "util/utf8.h"

namespace plumeo::update {
namespace {

// "\r\n" is tested first because it also ends in '\n': "a\r\n" gives "a", and "a\n\n" gives "a\n".
std::string without_one_line_break(std::string text) {
  if (text.ends_with("\r\n")) text.resize(text.size() - 2);
  else if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace

Result<std::string> gh_output(const std::vector<std::string>& args, std::span<const std::string> candidates) {
  for (const std::string& gh : candidates) {
    Result<Ran> ran = run_program(gh, args);
    if (!ran) continue;  // not there, or not a program
    if (ran->status == 0) return lossy_utf8(ran->out);
    const std::string err = lossy_utf8(ran->err);
    // A shell wrapper standing in for a gh that is not installed.
    if (err.find("command not found") != std::string::npos) continue;
    // A candidate that ran and failed for another reason ends the search; later ones are not
    // asked.
    return Err{"vx:update-gh-failed " + without_one_line_break(err)};
  }
  return Err{"vx:update-gh-missing"};
}

Result<UpdateInfo> read_release(const std::string& json_text, const std::string& current) {
  nlohmann::json release;
  try {
    release = nlohmann::json::parse(json_text);
  } catch (const nlohmann::json::exception& e) {
    return Err{std::string("vx:update-parse ") + e.what()};
  }
  const auto tag = release.is_object() ? release.find("tag_name") : release.end();
  if (!release.is_object() || tag == release.end() || !tag->is_string()) return Err{"vx:update-no-tag"};
  UpdateInfo info;
  info.current = current;
  info.latest = strip_v(tag->get<std::string>());
  info.newer = version_newer(info.latest, current);
  const auto url = release.find("html_url");
  // The page address is optional: without it the url stays empty and the release still counts.
  if (url != release.end() && url->is_string()) info.url = url->get<std::string>();
  return info;
}

}  // namespace plumeo::update
