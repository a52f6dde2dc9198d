// One proofreading request: each segment through the Chinese confusion table
// and then the English spell checker, all findings sorted by position.
#pragma once

#include <string>
#include <vector>

#include "proof/flag.h"
#include "proof/spell.h"
#include "proof/table.h"

namespace plumeo::proof {

// Never fails: a checker that cannot run simply finds nothing.
std::vector<Flag> proof_check(const Table& table, SpellChecker& speller, const std::vector<Segment>& segments,
                              const IgnoreSet& ignore);

// The same with the process-wide table and checker.
std::vector<Flag> proof_check(const std::vector<Segment>& segments, const std::vector<std::string>& ignore);

}  // namespace plumeo::proof
