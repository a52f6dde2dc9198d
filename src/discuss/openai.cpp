/*
 * Builds the request JSON for a chat turn and turns the streamed answer into small Chunk values.
 * Raw bytes go through SseSplitter, and each string it returns is one event for parse_chunk, to be
 * taken in order. Only the splitter keeps state between calls, so each stream needs its own.
 * Answers that are not JSON or have another shape give an empty result instead of an exception.
 */
#include "discuss/openai.h"

#include "util/utf8.h"

namespace plumeo::discuss::openai {
namespace {

// Counted in bytes, not characters; the ellipsis comes on top.
constexpr size_t kMaxQuoted = 300;

// Takes {"error":{"message":"x"}}, {"error":"x"}, {"message":"x"} and a bare "x", all giving x. A
// body that is not JSON, such as an HTML page, gives an empty string.
std::string service_message(std::string_view body) {
  std::string said;
  try {
    const Json j = Json::parse(body);
    const Json* e = j.is_object() && j.contains("error") ? &j["error"] : &j;
    if (e->is_object() && e->contains("message") && (*e)["message"].is_string()) said = (*e)["message"];
    else if (e->is_string()) said = e->get<std::string>();
  } catch (const Json::exception&) {
  }
  if (said.size() > kMaxQuoted) {
    // Steps back over UTF-8 continuation bytes so no character is split. If a three-byte character
    // fills bytes 299 to 301, the cut moves from 300 to 299 and drops it whole.
    size_t cut = kMaxQuoted;
    while (cut > 0 && (static_cast<unsigned char>(said[cut]) & 0xC0) == 0x80) --cut;
    said = said.substr(0, cut) + "…";
  }
  return said;
}

}  // namespace

std::string request_body(const std::string& model, const std::vector<Message>& messages) {
  Json list = Json::array();
  for (const Message& m : messages) list.push_back({{"role", m.role}, {"content", m.content}});
  const Json body = {{"model", model},
                     {"messages", list},
                     {"stream", true},
                     {"stream_options", {{"include_usage", true}}}};
  // With the default handler dump throws on invalid UTF-8; here bad bytes become replacement
  // characters and the request still goes out.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<std::string> SseSplitter::feed(std::string_view piece) {
  std::vector<std::string> out;
  for (const char c : piece) {
    if (c != '\n') {
      line_.push_back(c);
      continue;
    }
    if (line_.ends_with('\r')) line_.pop_back();
    // A blank line ends the event. One that held only comments yields nothing, while an empty
    // "data:" line still yields an empty string.
    if (line_.empty()) {
      if (has_data_) out.push_back(std::move(data_));
      data_.clear();
      has_data_ = false;
    } else if (line_.starts_with("data:")) {
      // Only one leading space belongs to the format, so further ones are kept. The lines "data:
      // a" and "data: b" become "a", a line feed and "b".
      std::string_view v = std::string_view(line_).substr(5);
      if (v.starts_with(' ')) v.remove_prefix(1);
      if (has_data_) data_.push_back('\n');
      data_.append(v);
      has_data_ = true;
    }  // comments (":") and other fields carry nothing for us
    line_.clear();
  }
  return out;
}

Chunk parse_chunk(std::string_view data) {
  Chunk c;
  if (data == "[DONE]") {
    c.done = true;
    return c;
  }
  Json j;
  try {
    j = Json::parse(data);
  } catch (const Json::exception&) {
    return c;
  }
  if (!j.is_object()) return c;
  // An "error" of null counts as no error, and the chunk is read on as usual.
  if (j.contains("error") && !j["error"].is_null()) {
    c.error = service_message(data);
    if (c.error.empty()) c.error = "the service reported an error";
    return c;
  }
  const auto choices = j.find("choices");
  // A chunk with an empty choices list, as sent for the usage figures, ends here with nothing set.
  if (choices == j.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object()) return c;
  const Json& choice = (*choices)[0];
  // Read before the delta, so a closing chunk that has no delta still counts as finished.
  if (const auto f = choice.find("finish_reason"); f != choice.end() && f->is_string()) c.finished = true;
  const auto delta = choice.find("delta");
  if (delta == choice.end() || !delta->is_object()) return c;
  if (const auto t = delta->find("content"); t != delta->end() && t->is_string()) c.text = t->get<std::string>();
  if (const auto r = delta->find("reasoning_content"); r != delta->end() && r->is_string())
    c.reasoning_chars = r->get<std::string>().size();
  return c;
}

// A 404 falls under the general reason here, though status_sentence words it separately.
std::string status_reason(long status) {
  if (status == 401 || status == 403) return "provider-key";
  if (status == 429) return "provider-busy";
  if (status >= 500) return "provider-down";
  return "provider-failed";
}

std::string status_sentence(long status, std::string_view body) {
  const std::string said = service_message(body);
  const std::string code = "HTTP " + std::to_string(status);
  std::string s;
  if (status == 401 || status == 403)
    s = "The model service refused the API key (" + code + "); check the key in the assistant settings";
  else if (status == 404)
    s = "The model service has no such address or model (" + code + "); check the base URL and the model names";
  else if (status == 429)
    s = "The model service is busy or the account is out of credit (" + code + "); try again in a moment";
  else if (status >= 500)
    s = "The model service failed (" + code + "); try again later";
  else
    s = "The model service refused the request (" + code + ")";
  // With no message from the service a 500 ends in "try again later."; with one, the text follows
  // after a colon.
  return said.empty() ? s + "." : s + ": " + said;
}

}  // namespace plumeo::discuss::openai
