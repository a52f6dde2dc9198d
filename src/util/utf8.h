// UTF-8 helpers.
#pragma once

#include <string>
#include <string_view>

namespace plumeo {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// True when the bytes are valid UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

}  // namespace plumeo
