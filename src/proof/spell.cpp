/*
 * Finds English words that Hunspell rejects and flags them with suggestions. Methods ending in
 * _locked expect mutex_ to be held already; the public ones take it once and call those, so
 * dictionary and cache are used by one thread at a time. The dictionary is loaded on first need,
 * and without one nothing is flagged. check works in UTF-16, converts to UTF-8 for Hunspell and
 * the flag, and shifts positions by the segment's start.
 */
#include "proof/spell.h"

#include <hunspell/hunspell.hxx>
#include <sys/stat.h>

#include <algorithm>

#include "util/log.h"

namespace plumeo::proof {
namespace {

// Suggestions cost tens of milliseconds a word; a writer's vocabulary of
// misspellings is far smaller than this, so the cache rarely starts over.
constexpr size_t kMaxCachedWords = 20000;

bool ordinary_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Hunspell's dictionary spells the apostrophe straight.
std::string hunspell_form(std::u16string_view word) {
  std::u16string w(word);
  std::replace(w.begin(), w.end(), u'\u2019', u'\'');
  return to_utf8(w);
}

std::string joined(const std::vector<std::string>& dirs) {
  std::string out;
  for (const std::string& d : dirs) out += (out.empty() ? "" : ", ") + d;
  return out;
}

}  // namespace

std::vector<std::string> default_dictionary_dirs() {
  return {"/usr/share/hunspell", "/usr/share/myspell/dicts", "/usr/share/myspell"};
}

SpellChecker::SpellChecker(std::vector<std::string> dirs) : dirs_(std::move(dirs)) {}
SpellChecker::~SpellChecker() = default;

bool SpellChecker::load_locked() {
  if (loaded_) return hunspell_ != nullptr;
  // Set before the search, so a failure is remembered too: the warning comes once and the disk is
  // not searched again for later words.
  loaded_ = true;
  // The order of dirs_ is the preference: the first folder with both files wins.
  for (const std::string& dir : dirs_) {
    const std::string aff = dir + "/en_US.aff", dic = dir + "/en_US.dic";
    if (!ordinary_file(aff) || !ordinary_file(dic)) continue;
    hunspell_ = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    logger("proof")->debug("English spelling with {}", dic);
    return true;
  }
  logger("proof")->warn("English spelling is off: no en_US Hunspell dictionary in {} (install hunspell-en-us)",
                        joined(dirs_));
  return false;
}

bool SpellChecker::available() {
  std::lock_guard lock(mutex_);
  return load_locked();
}

WordRange SpellChecker::next_misspelled_locked(std::u16string_view text, uint32_t from) {
  // An empty range means nothing was found, here and at the end of the text; check stops on it.
  if (!load_locked()) return {from, from};
  for (std::optional<WordRange> w = next_word(text, from); w; w = next_word(text, w->end)) {
    const std::u16string_view word = text.substr(w->start, w->end - w->start);
    // Only Latin words reach Hunspell; digits, Han, Kana and Hangul never do.
    if (latin_letters_only(word) && !hunspell_->spell(hunspell_form(word))) return *w;
  }
  return {static_cast<uint32_t>(text.size()), static_cast<uint32_t>(text.size())};
}

// The reference points into the cache and holds only until the next clear, so callers copy the
// list before they release the lock.
const std::vector<std::string>& SpellChecker::guesses_locked(const std::string& word) {
  if (auto hit = guesses_.find(word); hit != guesses_.end()) return hit->second;
  std::vector<std::string> list;
  if (load_locked()) list = hunspell_->suggest(hunspell_form(to_utf16(word)));
  if (list.size() > kMaxSuggestions) list.resize(kMaxSuggestions);
  // Cleared before the insertion, so the new entry and the returned reference survive.
  if (guesses_.size() >= kMaxCachedWords) guesses_.clear();
  return guesses_.emplace(word, std::move(list)).first->second;
}

WordRange SpellChecker::next_misspelled(std::u16string_view text, uint32_t from) {
  std::lock_guard lock(mutex_);
  return next_misspelled_locked(text, from);
}

std::vector<std::string> SpellChecker::guesses(const std::string& word) {
  std::lock_guard lock(mutex_);
  return guesses_locked(word);
}

void SpellChecker::check(const Segment& segment, const IgnoreSet& ignore, std::vector<Flag>& out) {
  const std::u16string text = to_utf16(segment.text);
  if (text.empty()) return;
  std::lock_guard lock(mutex_);
  for (uint32_t from = 0;;) {
    const WordRange found = next_misspelled_locked(text, from);
    if (found.end <= found.start || found.start >= text.size()) return;
    const uint32_t end = std::min<uint32_t>(found.end, text.size());
    from = std::max(end, found.start + 1);
    const std::u16string_view word16 = std::u16string_view(text).substr(found.start, end - found.start);
    if (!latin_letters_only(word16) || has_inner_capital(word16)) continue;
    const std::string word = to_utf8(word16);
    // The word keeps its case, so ignoring "Teh" leaves "teh" flagged.
    std::string key = "spell:" + word;
    if (ignore.contains(key)) continue;
    // Positions become those of the text the segment was cut from: a word at 1 to 4 in a segment
    // from 6 gives 7 to 10.
    out.push_back(Flag{segment.from + found.start, segment.from + end, word, "spell", guesses_locked(word),
                       std::nullopt, std::move(key)});
  }
}

// One checker, and so one dictionary and cache, for its callers; C++ constructs it once even when
// threads race to the first call.
SpellChecker& spell_checker() {
  static SpellChecker checker;
  return checker;
}

}  // namespace plumeo::proof
