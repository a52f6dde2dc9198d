// Discussions without a process: the file format and its defaults, the id
// rule, the prompts and anchor context, the transcript replay, source
// extraction, the program's argument list per mode, and the line handler.
#include <gtest/gtest.h>

#include "discuss/files.h"
#include "discuss/process.h"
#include "discuss/prompts.h"
#include "discuss/record.h"
#include "discuss/sources.h"
#include "model.h"
#include "parse.h"
#include "testing.h"

namespace plumeo::discuss {
namespace {

using testing::id;

// The table holds the edges of the rule: 64 characters pass and 65 fail, and the empty id is
// refused. A slash or a dot fails wherever it stands, so ".." cannot pass as an id. Letters,
// digits, hyphen and underscore are accepted, but not a letter beyond ASCII such as "é".
TEST(DiscussRecord, IdRule) {
  const struct {
    std::string id;
    bool ok;
  } cases[] = {
      {std::string(64, 'a'), true}, {std::string(65, 'a'), false}, {"", false},          {"a/b", false},
      {"a.b", false},               {"..", false},                  {"A-z_09", true},     {"é", false},
  };
  for (const auto& c : cases) EXPECT_EQ(checked_id(c.id).ok(), c.ok) << c.id;
  EXPECT_EQ(checked_id("a b").error(), "invalid discussion id");
}

TEST(DiscussRecord, MissingOptionalKeysTakeDefaults) {
  // `extra` is a key the record does not have, and parsing must still succeed. The keys left out
  // fall back to defaults, while a missing `state`, as in the last check of this test, is an error
  // that names the field.
  Result<DiscussionFile> d = parse(R"({"id":"x","anchor":"root","mode":"chat","state":"open","extra":1})");
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->engine, "lanxin-v1");
  EXPECT_TRUE(d->turns.empty());
  EXPECT_TRUE(d->sources.empty());
  EXPECT_FALSE(d->summary);
  EXPECT_FALSE(d->session_id);
  EXPECT_EQ(d->anchor_title, "");
  EXPECT_EQ(parse(R"({"id":"x","anchor":"root","mode":"chat"})").error(), "missing field `state`");
}

TEST(DiscussRecord, FileKeysInOrderSourceWithoutTitleMetaAlwaysHasSummary) {
  // The values are positional, so they must follow the order of the struct's fields. The three
  // nullopt values at this level are session_id, closed_at and summary.
  DiscussionFile d{"x", "a", "A", "research", "open", "lanxin-v1", std::nullopt, "t0", "t1", std::nullopt,
                   {{"user", "hi", "t0"}}, std::nullopt, {{std::nullopt, "https://e.org"}, {"T", "https://f.org"}}};
  const Json j = to_json(d);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // Keys whose optionals are empty are still written, in this fixed order. A source differs: with
  // no title it loses the key altogether.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "anchor", "anchor_title", "mode", "state", "engine", "session_id",
                                            "created_at", "updated_at", "closed_at", "turns", "summary", "sources"}));
  EXPECT_EQ(j["sources"][0].dump(), R"({"url":"https://e.org"})");
  EXPECT_EQ(j["sources"][1].dump(), R"({"title":"T","url":"https://f.org"})");
  Result<DiscussionFile> back = parse(serialize(d));
  ASSERT_TRUE(back);
  // Equality after the round trip means that the optionals written without a value also read back
  // as empty.
  EXPECT_EQ(*back, d);
  const Json meta = meta_of(d, true);
  // The meta form has its own camelCase names, gives the number of turns instead of their text,
  // and takes `live` from the second argument. The summary stays as null when there is none.
  EXPECT_EQ(meta.dump(), R"({"id":"x","anchor":"a","anchorTitle":"A","mode":"research","state":"open",)"
                         R"("updatedAt":"t1","turns":1,"summary":null,"sources":[{"url":"https://e.org"},)"
                         R"({"title":"T","url":"https://f.org"}],"live":true})");
}

TEST(DiscussPrompts, ArgumentsPerMode) {
  // These arguments come first and are the same in each mode. The vectors are compared whole, so
  // order counts too.
  const std::vector<std::string> head = {"-p",  "--input-format", "stream-json", "--output-format", "stream-json",
                                         "--verbose", "--include-partial-messages", "--disable-slash-commands",
                                         "--strict-mcp-config", "--setting-sources", "", "--system-prompt-file", "SP"};
  // Chat is the one mode here on haiku, and research the one with tools. A mode the program does
  // not know, "other", gets the same tail as audit: no tools and sonnet.
  const struct {
    std::string mode;
    std::vector<std::string> tail;
  } cases[] = {
      {"chat", {"--tools", "", "--model", "haiku"}},
      {"research",
       {"--tools", "WebSearch,WebFetch", "--allowedTools", "WebSearch,WebFetch", "--model", "sonnet"}},
      {"audit", {"--tools", "", "--model", "sonnet"}},
      {"reverse-outline", {"--tools", "", "--model", "sonnet"}},
      {"other", {"--tools", "", "--model", "sonnet"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> want = head;
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(sidecar_args(c.mode, "SP", std::nullopt), want) << c.mode;
    // A session id adds its pair at the very end, after the model, and changes nothing before it.
    want.insert(want.end(), {"--resume", "S1"});
    EXPECT_EQ(sidecar_args(c.mode, "SP", "S1"), want) << c.mode;
  }
}

Doc doc_of(const std::string& text) { return parse_inner(text, "", false); }

// Builds one heading line with its id marker: h(2, 2, "Claim") gives "## Claim <!-- vx:ID -->", ID
// being id(2). An empty title adds no extra space, and `flags` must bring its own leading space.
std::string h(int level, int n, std::string_view title, std::string_view flags = "") {
  return std::string(static_cast<size_t>(level), '#') + (title.empty() ? "" : " ") + std::string(title) +
         " <!-- vx:" + id(n) + std::string(flags) + " -->\n";
}

TEST(DiscussPrompts, AnchorContext) {
  // The tree: an untitled level 1 node holds Claim and Only, and Claim holds Against and Kid.
  const Doc doc = doc_of("Opening.\n\n" + h(1, 1, "") + h(2, 2, "Claim") + "claim body\n" +
                         h(3, 3, "Against", " rel=but epi=2") + "no\n" + h(3, 4, "Kid") + h(2, 5, "Only"));
  // The path leaves out the untitled parent, and the node's own heading is written with one "#"
  // although it is at level 2. The sibling list includes the node itself, marked, and a child's
  // flags follow its title in brackets.
  EXPECT_EQ(anchor_context(doc, id(2), "chat", std::nullopt),
            "\n\nMode: chat.\n\nThe writer is anchored at this node of their document:\n\nPath: Claim\n\n# Claim\n\n"
            "claim body\n\n\nSibling sections (▶ = this node): ▶ Claim · Only\n\nChild sections: Against (rel=but, "
            "epi=2) · Kid");
  // A passage of nothing but white space counts as none, so no passage section may appear.
  const std::string against = anchor_context(doc, id(3), "audit", std::string("  \n "));
  EXPECT_NE(against.find("Path: Claim › Against\n\n# Against (rel=but, epi=2)\n\nno\n"), std::string::npos);
  EXPECT_NE(against.find("\n\nNote: this node is marked rel=but — it argues against its parent's claim."),
            std::string::npos);
  EXPECT_EQ(against.find("Passage"), std::string::npos);
  // The CRLF must not leave a carriage return in the quote, and the final newline must not add an
  // empty quoted line. This node has no title, so its sibling entry is the bare marker.
  const std::string top = anchor_context(doc, id(1), "chat", std::string("line one\r\nline two\n"));
  EXPECT_NE(top.find("Sibling sections (▶ = this node): ▶ \n"), std::string::npos) << top;
  EXPECT_TRUE(top.ends_with("\n\nPassage under discussion:\n> line one\n> line two\n")) << top;
  EXPECT_EQ(anchor_context(doc, "root", "chat", std::nullopt).find("Sibling"), std::string::npos);
}

TEST(DiscussPrompts, CompiledSubtreeLeavesOutTheRestAndStaysFiniteAtRoot) {
  const Doc doc = doc_of("Opening.\n\n" + h(1, 1, "One") + "first\n" + h(2, 2, "Two") + "second\n" + h(1, 3, "Three") +
                         "third\n");
  const std::string sub = compiled_subtree(doc, id(1));
  EXPECT_TRUE(sub.starts_with("\n\nCompiled text of the subtree (what a reader sees):\n\n"));
  // Node 2 is nested under node 1 and belongs to its text. Node 3 is at the same level as node 1
  // and ends the subtree.
  EXPECT_NE(sub.find("second"), std::string::npos);
  EXPECT_EQ(sub.find("third"), std::string::npos);
  EXPECT_EQ(sub.find("Opening"), std::string::npos);
  const std::string whole = compiled_subtree(doc, "root");
  EXPECT_NE(whole.find("third"), std::string::npos);
  // Even for the root, the text before the first heading stays out.
  EXPECT_EQ(whole.find("Opening"), std::string::npos);
  // An unknown id is no error: the introduction comes back with nothing after it.
  EXPECT_EQ(compiled_subtree(doc, "missing"), "\n\nCompiled text of the subtree (what a reader sees):\n\n");
}

TEST(DiscussPrompts, ReplayIsWholeUpTo16000CharactersThenTheTailAfterTheSummary) {
  DiscussionFile d;
  // Each turn is a run of its own letter, so searching for a run tells whether that turn was kept.
  // Even turns are the writer's.
  for (int i = 0; i < 8; ++i) d.turns.push_back({i % 2 ? "assistant" : "user", std::string(1000, 'a' + i), "t"});
  // With seven more turns of 1000 the total is 16000 characters but 16001 bytes, so a limit
  // counted in bytes would already cut here.
  d.turns[0].text = std::string(8999, 'a') + "é";  // 9000 characters, 9001 bytes
  d.summary = "so far";
  const std::string whole = replay_prompt(d, false);
  EXPECT_TRUE(whole.starts_with("Context recovery: this discussion is being resumed but the engine session was "
                                "lost. The archived record follows.\n\n[writer]\n"));
  // The summary stands in for turns that were cut, so a whole transcript goes without it.
  EXPECT_EQ(whole.find("Summary so far"), std::string::npos);
  EXPECT_NE(whole.find("\n[you]\n" + std::string(1000, 'b') + "\n"), std::string::npos);
  EXPECT_TRUE(whole.ends_with("\nContinue the discussion naturally. If the last message is from the writer, "
                              "respond to it; otherwise briefly confirm you are back and wait."));
  d.turns[0].text += "x";  // 16001 characters
  const std::string tail = replay_prompt(d, true);
  // The tail starts at the third turn. It is not filled up to the limit: "b" to "h" would be just
  // 7000 characters, yet "b" is gone.
  EXPECT_NE(tail.find("follows.\n\nSummary so far:\nso far\n\n[writer]\n" + std::string(1000, 'c')), std::string::npos);
  EXPECT_EQ(tail.find(std::string(1000, 'b')), std::string::npos);
  // The second argument swaps the closing paragraph for the closing request.
  EXPECT_TRUE(tail.ends_with("\n" + std::string(closing_request())));
  d.summary.reset();
  // Without a summary the tail follows the introduction directly, with no empty summary heading.
  EXPECT_NE(replay_prompt(d, false).find("follows.\n\n[writer]\n" + std::string(1000, 'c')), std::string::npos);
}

TEST(DiscussSources, Extraction) {
  using S = std::vector<SourceRef>;
  // A link found both in Markdown and bare is listed once, with its title, and full stops or
  // semicolons after it are cut. A full-width comma ends an address, but a full-width bracket
  // inside one stays. A file: target is dropped, a blank title becomes none, and spaces around the
  // address are trimmed.
  const struct {
    std::string text;
    S want;
  } cases[] = {
      {"see [A page](https://a.org/x) and later https://a.org/x.", {{"A page", "https://a.org/x"}}},
      {"ends a sentence http://b.org/p.;", {{std::nullopt, "http://b.org/p"}}},
      {"too short http://x", {}},
      {"中文 https://c.org/页，后面", {{std::nullopt, "https://c.org/页"}}},
      {"paren https://d.org/a）b end", {{std::nullopt, "https://d.org/a）b"}}},
      {"[local](file:///etc) [ ]( https://e.org ) [x] y", {{std::nullopt, "https://e.org"}}},
      {"[unclosed http://f.org/z>", {{std::nullopt, "http://f.org/z"}}},
      {"both http://g.org and https://h.org", {{std::nullopt, "http://g.org"}, {std::nullopt, "https://h.org"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_sources(c.text), c.want) << c.text;
}

TEST(DiscussSources, MergeFillsMissingTitlesAndNeverDuplicates) {
  std::vector<SourceRef> list = {{std::nullopt, "https://a.org"}, {"Kept", "https://b.org"}};
  // Entries are matched by address: the first fills an empty title, the second leaves "Kept"
  // alone, and the third is new and goes to the end.
  add_sources(list, {{"Filled", "https://a.org"}, {"Other", "https://b.org"}, {std::nullopt, "https://c.org"}});
  EXPECT_EQ(list, (std::vector<SourceRef>{{"Filled", "https://a.org"}, {"Kept", "https://b.org"},
                                          {std::nullopt, "https://c.org"}}));
}

TEST(DiscussProcess, UserLineKeysSortedAndTailCutOnACharacter) {
  // Keys are sorted at each level, and the newline in the text is escaped, so the message stays on
  // one line of the stream.
  EXPECT_EQ(user_line("a \"q\"\n"),
            R"({"message":{"content":[{"text":"a \"q\"\n","type":"text"}],"role":"user"},"type":"user"})");
  ErrTail tail;
  append_tail(tail, std::string(10, 'x'));
  // Each append adds a newline, so the text would be 11 + 2 + 1998 + 1 = 2012 bytes. The last 2000
  // begin with the second byte of "é", which is dropped too, leaving 1999.
  append_tail(tail, "é" + std::string(1998, 'y'));  // the cut at 2000 bytes falls inside "é"
  EXPECT_TRUE(tail.text == std::string(1998, 'y') + "\n") << tail.text.size();
  ErrTail whole;
  append_tail(whole, std::string(1998, 'z'));
  EXPECT_EQ(whole.text.size(), 1999u);
}

}  // namespace
}  // namespace plumeo::discuss
