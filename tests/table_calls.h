// A test's calls into a command table, with what it expects of each answer:
// a failure names the command and what it answered.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/commands.h"

namespace plumeo::testing {

inline Json expect_ok(CommandTable& table, const std::string& name, Json args) {
  Result<Json> r = table.call(name, std::move(args));
  EXPECT_TRUE(r) << name << ": " << r.error();
  return r ? *r : Json();
}

inline std::string expect_err(CommandTable& table, const std::string& name, Json args) {
  Result<Json> r = table.call(name, std::move(args));
  EXPECT_FALSE(r) << name << " succeeded: " << (r ? r->dump() : "");
  return r ? "" : r.error();
}

}  // namespace plumeo::testing
