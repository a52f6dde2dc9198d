#include "proof/check.h"

#include "proof/zh.h"

namespace plumeo::proof {

std::vector<Flag> proof_check(const Table& table, SpellChecker& speller, const std::vector<Segment>& segments,
                              const IgnoreSet& ignore) {
  std::vector<Flag> flags;
  for (const Segment& s : segments) {
    check(table, s.text, s.from, ignore, flags);
    speller.check(s, ignore, flags);
  }
  sort_flags(flags);
  return flags;
}

std::vector<Flag> proof_check(const std::vector<Segment>& segments, const std::vector<std::string>& ignore) {
  // The table this request started with stays alive until it ends, whatever a reload does meanwhile.
  const std::shared_ptr<const Table> table = zh_tables().current();
  return proof_check(*table, spell_checker(), segments, IgnoreSet(ignore.begin(), ignore.end()));
}

}  // namespace plumeo::proof
