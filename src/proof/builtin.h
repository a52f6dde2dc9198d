// The confusion list that ships with the program: one text in the same line
// format as the user's file, read by the table's parser like any other.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace plumeo::proof {

struct BuiltinGroup {
  std::string_view name;
  std::string_view text;  // the group's lines, a comment naming it first
};

// The two groups in list order.
std::span<const BuiltinGroup> builtin_groups();

// The whole list: the opening comment block, then every group.
const std::string& builtin_list();

}  // namespace plumeo::proof
