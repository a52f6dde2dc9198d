/*
 * Builds a synthetic Markdown document from a seeded random generator: a preface, then one heading
 * and one body per section. Each heading's id is recorded before its body is written, so
 * paragraphs link to their own section or an earlier one, never to one still to come. The output
 * size so far decides how much text each later body gets.
 */
#include "docgen.h"

#include <random>
#include <string_view>
#include <vector>

#include "util/ulid.h"

namespace plumeo {
namespace {

constexpr std::string_view kZh[] = {
    "论证的关键在于前提是否可靠。", "我们必须区分事实与推测，", "这一点在第二章已经讨论过；",
    "然而反方的观点也值得认真对待。", "历史材料表明，制度的演变往往是渐进的。",
    "如果接受这个假设，结论便顺理成章。", "读者可能会问：证据在哪里？"};
constexpr std::string_view kEn[] = {
    "The argument turns on whether the premise holds. ", "Consider the counterexample first. ",
    "Evidence from the archives suggests a slower change. ", "This is where the objection bites, ",
    "and the reply must be careful. ", "We return to the point in the next section. "};
// Three of the nine entries are empty, so about a third of the headings carry only an id.
constexpr std::string_view kFlags[] = {"", "", "", " aside", " st=fix", " rel=but", " epi=disputed",
                                       " render=flat", " aside epi=hypothesis st=done"};

class Generator {
 public:
  explicit Generator(const DocShape& s) : shape_(s), rng_(s.seed) {}

  std::string run() {
    out_.reserve(shape_.bytes + shape_.bytes / 8);
    line("Preface text before the first heading.");
    line("");
    int level = 1;
    for (size_t i = 0; i < shape_.sections; ++i) {
      level = next_level(level);
      heading(level);
      // Spread what is left evenly over the sections still to come.
      const size_t left = shape_.bytes > out_.size() ? shape_.bytes - out_.size() : 0;
      // The last section divides by 1 and takes all that is left. Once the target size is passed,
      // left is 0 and a body is just a blank line.
      body(left / (shape_.sections - i));
    }
    return std::move(out_);
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  void line(std::string_view s) {
    out_.append(s);
    out_.append(shape_.crlf ? "\r\n" : "\n");
  }
  // The first section is always level 2, and depth then moves one step at a time between 2 and 6.
  // At level 6 a draw below 3 falls through to the second test, so half the draws go up.
  int next_level(int level) {
    const size_t r = pick(10);
    if (r < 3 && level < 6) return level + 1;
    if (r < 5 && level > 2) return level - 1;
    return level < 2 ? 2 : level;
  }
  void heading(int level) {
    std::string id = encode_ulid(1700000000000ull + ids_.size(), static_cast<uint16_t>(pick(65536)), rng_());
    std::string h(static_cast<size_t>(level), '#');
    h.append(" ").append(pick(2) ? "论点 " : "Section ").append(std::to_string(ids_.size()));
    h.append(" <!-- vx:").append(id).append(kFlags[pick(std::size(kFlags))]).append(" -->");
    ids_.push_back(std::move(id));
    line(h);
  }
  void paragraph() {
    std::string p;
    const size_t sentences = 2 + pick(5);
    for (size_t k = 0; k < sentences; ++k) p.append(pick(2) ? kZh[pick(std::size(kZh))] : kEn[pick(std::size(kEn))]);
    if (!ids_.empty() && pick(4) == 0) p.append("见[前文](vx://").append(ids_[pick(ids_.size())]).append(")。");
    // The number counts the headings so far, so this marker matches the definitions body() writes
    // in the same section.
    if (pick(5) == 0) p.append("[^n").append(std::to_string(ids_.size())).append("]");
    line(p);
  }
  void body(size_t target) {
    const size_t start = out_.size();
    line("");
    // Stops within 80 bytes of the target, so a small target yields only the blank line.
    while (out_.size() - start + 80 < target) {
      switch (pick(8)) {
        case 0:
          line("- 第一点 first point");
          line("- 第二点 second point");
          break;
        case 1:
          line("```markdown");
          line("# not a heading inside code");
          line("## 也不是标题");
          line("```");
          break;
        case 2:
          line("[^n" + std::to_string(ids_.size()) + "]: 脚注 footnote text.");
          break;
        default:
          paragraph();
      }
      line("");
    }
  }

  DocShape shape_;
  std::mt19937_64 rng_;
  std::string out_;
  std::vector<std::string> ids_;
};

}  // namespace

std::string generate_document(const DocShape& shape) { return Generator(shape).run(); }

}  // namespace plumeo
