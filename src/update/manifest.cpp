/*
 * Parses the manifest's JSON and picks the package for the platform this build was compiled for.
 * The version, the platform's entry and its url are required; notes, date and signature come back
 * empty when absent.
 */
#include "update/manifest.h"

#include <nlohmann/json.hpp>

#include "update/version.h"

namespace plumeo::update {
namespace {

// A missing key and a value that is not a string both give "", so callers need one test for
// either.
std::string text_field(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

Result<Manifest> read_manifest(const std::string& text) {
  nlohmann::json m;
  try {
    m = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Err{e.what()};
  }
  if (!m.is_object()) return Err{"the manifest is not a JSON object"};
  Manifest out;
  out.version = strip_v(text_field(m, "version"));
  // Tested after strip_v, so a version with nothing left after stripping is refused too.
  if (out.version.empty()) return Err{"the manifest names no version"};
  out.notes = text_field(m, "notes");
  out.pub_date = text_field(m, "pub_date");
  const auto platforms = m.find("platforms");
  if (platforms == m.end() || !platforms->is_object() || !platforms->contains(kPlatform) ||
      !(*platforms)[kPlatform].is_object())
    return Err{std::string("the manifest has no package for ") + kPlatform};
  const nlohmann::json& entry = (*platforms)[kPlatform];
  out.url = text_field(entry, "url");
  out.signature = text_field(entry, "signature");
  if (out.url.empty()) return Err{std::string("the manifest's ") + kPlatform + " package has no url"};
  return out;
}

}  // namespace plumeo::update
