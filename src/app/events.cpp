#include "app/events.h"

namespace plumeo {
namespace {

using Json = nlohmann::ordered_json;

// The written length of value when nothing in it needs escaping: enough to
// size the answer once instead of growing a book's 14 MB by doubling.
size_t plain_length(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      size_t n = 2;
      for (const auto& [key, item] : value.items()) n += key.size() + 4 + plain_length(item);
      return n;
    }
    case Json::value_t::array: {
      size_t n = 2;
      for (const Json& item : value) n += 1 + plain_length(item);
      return n;
    }
    case Json::value_t::string: return value.get_ref<const std::string&>().size() + 2;
    default: return 24;  // numbers, true, false, null
  }
}

}  // namespace

std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

std::string utf8_json(const Json& value) {
  std::string out;
  // Escapes (a line feed, a quote) make the text a little longer: one growth.
  const size_t plain = plain_length(value);
  out.reserve(plain + plain / 16);
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
  return out;
}

}  // namespace plumeo
