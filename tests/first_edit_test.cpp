// The first edit after opening: a file the open proved to be its own
// canonical form takes the in-place path at once, and every first edit
// gives exactly what the whole re-read gave: the same tree, answer, undo
// stack and refusal.
#include <gtest/gtest.h>

#include "docgen.h"
#include "parse.h"
#include "store/changes.h"
#include "store/commands.h"
#include "testing.h"
#include "verbs.h"

namespace plumeo::store {
namespace {

using testing::id;

std::string heading(int level, std::string_view title, int n, std::string_view flags = "") {
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(title) + " <!-- vx:" + id(n) +
         std::string(flags) + " -->\n";
}

// What a first edit left behind, with the run-wide epoch and revision numbers taken out.
struct After {
  Result<Json> answer = Err{""};
  Doc doc;
  std::vector<UndoEntry> undo;
};

Json without_revs(Json j) {
  if (!j.is_object()) return j;
  j.erase("rev");
  j.erase("base");
  j.erase("epoch");
  for (auto& [key, value] : j.items()) value = without_revs(value);
  return j;
}

// Opens the file and makes one edit; `reread` first forgets what the open
// found out, so the edit takes the whole re-read as it did before.
After first_edit(const std::string& path, const std::string& text, const std::string& node, const std::string& body,
                 bool with_base, bool reread, bool* canonical_at_open = nullptr) {
  // An open may write the file (ids added, markers migrated): each starts from the same text.
  testing::put(path, text);
  DocState store;
  const Json snap = *doc_open(store, path, true);
  (void)store.locked<bool>([&](std::optional<OpenDoc>& slot) {
    if (canonical_at_open) *canonical_at_open = slot->canonical;
    if (reread) {
      slot->canonical = false;
      caches(*slot).facts = TreeFacts{};
    }
    return Result<bool>(true);
  });
  const std::optional<uint64_t> base = with_base ? std::optional<uint64_t>(snap["rev"]) : std::nullopt;
  After after;
  after.answer = node_set_body(store, node, body, snap["epoch"], base);
  if (after.answer) *after.answer = without_revs(*after.answer);
  (void)store.locked<bool>([&](std::optional<OpenDoc>& slot) {
    after.doc = slot->doc;
    after.undo.assign(slot->undo.begin(), slot->undo.end());
    return Result<bool>(true);
  });
  return after;
}

void expect_same(const After& fast, const After& slow, const std::string& row) {
  ASSERT_EQ(static_cast<bool>(fast.answer), static_cast<bool>(slow.answer)) << row;
  if (!slow.answer) EXPECT_EQ(fast.answer.error(), slow.answer.error()) << row;
  else EXPECT_EQ(*fast.answer, *slow.answer) << row;
  EXPECT_EQ(testing::tree_diff(fast.doc, slow.doc), "") << row;
  EXPECT_EQ(serialize(fast.doc), serialize(slow.doc)) << row;
  ASSERT_EQ(fast.undo.size(), slow.undo.size()) << row;
  for (size_t i = 0; i < slow.undo.size(); ++i) {
    EXPECT_EQ(fast.undo[i].changed, slow.undo[i].changed) << row;
    EXPECT_EQ(fast.undo[i].folded, slow.undo[i].folded) << row;
    EXPECT_EQ(testing::tree_diff(fast.undo[i].tree, slow.undo[i].tree), "") << row;
  }
}

struct Case {
  const char* name;
  std::string text;
  bool canonical_at_open;  // the open proves the tree its own canonical form
  bool new_ids = false;     // the open gives sections new ids: two opens differ
};

std::vector<Case> cases() {
  const std::string top = heading(1, "Essay", 1) + "intro\n";
  const std::string a = heading(2, "A", 2) + "alpha, see ![B](vx://" + id(3) + ")\n";
  const std::string b = heading(2, "B", 3) + "beta\n";
  const std::string c = heading(2, "C", 4) + "gamma\n";
  const std::string aside = heading(2, "Notes", 5, " aside") + "notes\n";
  std::string crlf = "\xEF\xBB\xBF" + top + a + b + aside;
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.replace(at, 1, "\r\n");
  const std::string generated = generate_document({.sections = 60, .bytes = 20000, .seed = 3});
  Doc written = canonicalize(parse_inner(generated, "doc", true), "doc");
  return {
      {"in canonical order", top + a + b + c + aside, true},
      {"an aside section before its sibling", top + a + aside + b + c, false},
      {"byte order mark and CRLF", crlf, true},
      {"a heading without id", top + a + "## B\nbeta\n" + c, false, true},
      {"two inboxes", top + heading(2, "收集箱", 2, " aside role=inbox") + heading(2, "X", 3, " role=inbox") + c,
       false},
      {"a tier written in Chinese", top + heading(2, "A", 2, " epi=可靠") + b + c, false},
      {"a setext heading", top + a + "\nB\n-\n\nbeta\n" + c, false, true},
      {"front matter and a fence", "---\ntitle: x\n---\n" + top + a + "```\n# not a heading\n```\n" + b + c, true},
      {"an embed cycle in the file", top + a + heading(2, "B", 3) + "![A](vx://" + id(2) + ")\n" + c, true},
      {"as generated", generated, verbs::in_canonical_order(parse_inner(generated, "doc", true))},
      {"as a save writes it", serialize(written), true},
  };
}

TEST(FirstEdit, GivesWhatTheWholeReReadGave) {
  testing::TempDir dir;
  for (const Case& c : cases()) {
    const std::string path = dir.file("doc.md");
    const Doc read = parse_inner(c.text, "doc", true);
    std::vector<std::string> ids = read.dfs(kRootId);
    const std::string middle = ids[ids.size() / 2];
    const std::string old = read.get(middle)->body.str();
    const std::pair<const char*, std::string> edits[] = {
        {"one character", old + "x"},
        {"nothing", old},
        {"an open fence", old + "```\n"},
        {"an embed of the first section", "![x](vx://" + ids[1] + ")\n"},
        {"an embed of itself", "![me](vx://" + middle + ")\n"},
    };
    for (const auto& [what, body] : edits)
      for (bool with_base : {false, true}) {
        const std::string row = std::string(c.name) + ", " + what + (with_base ? ", change set" : ", snapshot");
        bool canonical = false;
        const After fast = first_edit(path, c.text, middle, body, with_base, false, &canonical);
        EXPECT_EQ(canonical, c.canonical_at_open) << row;
        if (!c.new_ids) expect_same(fast, first_edit(path, c.text, middle, body, with_base, true), row);
      }
  }
}

}  // namespace
}  // namespace plumeo::store
