// English spelling through Hunspell and its en_US dictionary, found in the
// usual folders. Without a dictionary the checker is off (one log line) and
// finds nothing. Hunspell is not safe for concurrent use: one lock serializes
// every call, and the slow suggestions are kept per word for the process.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "proof/flag.h"
#include "proof/words.h"

class Hunspell;

namespace plumeo::proof {

inline constexpr size_t kMaxSuggestions = 5;

// /usr/share/hunspell, /usr/share/myspell/dicts, /usr/share/myspell.
std::vector<std::string> default_dictionary_dirs();

class SpellChecker {
 public:
  // The dictionary is looked for in `dirs` when first needed.
  explicit SpellChecker(std::vector<std::string> dirs = default_dictionary_dirs());
  ~SpellChecker();
  SpellChecker(const SpellChecker&) = delete;
  SpellChecker& operator=(const SpellChecker&) = delete;

  // Whether a dictionary was found (loading it on first call).
  bool available();

  // Appends a "spell" flag for each misspelled word of the segment that
  // passes the filters: letters and apostrophes only, no capital after the
  // first character, "spell:" + word not ignored.
  void check(const Segment& segment, const IgnoreSet& ignore, std::vector<Flag>& out);

  // The checker's two operations, each under the lock. The first misspelled
  // word at or after `from`, as a range of length 0 when there is none.
  WordRange next_misspelled(std::u16string_view text, uint32_t from);
  std::vector<std::string> guesses(const std::string& word);

 private:
  // The callers hold mutex_.
  bool load_locked();
  WordRange next_misspelled_locked(std::u16string_view text, uint32_t from);
  const std::vector<std::string>& guesses_locked(const std::string& word);

  std::mutex mutex_;
  std::vector<std::string> dirs_;
  bool loaded_ = false;
  std::unique_ptr<Hunspell> hunspell_;
  std::unordered_map<std::string, std::vector<std::string>> guesses_;
};

// The process's checker, over the usual folders.
SpellChecker& spell_checker();

}  // namespace plumeo::proof
