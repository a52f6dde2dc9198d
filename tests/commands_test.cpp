/*
 * Feeds JSON argument text to commands by name and checks the value or error string that comes
 * back as a Result. Tests that need the registered shell commands build a Table; the helpers
 * behind them, such as the body parser, the answer writer and the path functions, are called
 * directly. Error text is compared whole where its wording is fixed, and by a part where a library
 * or the system supplies the rest. Tests on files work in a temporary folder of their own.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core.h"
#include "app/shell_commands.h"
#include "shell/serve/event_stream.h"
#include "shell/serve/facilities.h"
#include "testing.h"
#include "util/json.h"

namespace plumeo {
namespace {

// The real table as browser mode builds it, without a server around it.
struct Table {
  // Members are built in this order, so events exists when core takes it, and facilities exists
  // when the constructor's body registers the commands. Moving events below core would hand core a
  // stream not yet built.
  serve::EventStream events;
  Core core{events, [] {}};
  serve::BrowserFacilities facilities;
  Table() { register_shell_commands(core.commands(), facilities); }
  // The argument text must itself be valid JSON: Json::parse throws on anything else, and the test
  // would end in an exception, not in an error from the table.
  Result<Json> call(const std::string& name, const std::string& args) {
    return core.commands().call(name, Json::parse(args));
  }
};

TEST(CommandTable, RefusesBadArgumentObjectsPerShape) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  // Most rows hold one fault. Two dialog_save rows hold two and so fix which is told: with 1 and 2
  // as values the complaint is about `filters`, but with `filters` absent and `defaultPath` 2 it
  // is the wrong type, not the missing field. The javascript row needs the j delimiter, because
  // the `)"` after alert(1 would end a plain raw string.
  const Case cases[] = {
      // no arguments
      {"exit_ack", "[]", "invalid type: sequence, expected struct ExitAckArgs"},
      {"exit_cancel", "null", "invalid type: null, expected struct ExitCancelArgs"},
      {"exit_now", "\"x\"", "invalid type: string \"x\", expected struct ExitNowArgs"},
      {"clipboard_text", "5", "invalid type: integer `5`, expected struct ClipboardTextArgs"},
      {"shell_app_version", "true", "invalid type: boolean `true`, expected struct AppVersionArgs"},
      // one string
      {"shell_open_url", "{}", "missing field `url`"},
      {"shell_open_url", R"({"url": 5})", "invalid type: integer `5`, expected a string"},
      {"shell_reveal_path", R"({"path": null})", "invalid type: null, expected a string"},
      {"shell_reveal_path", R"({"path": "docs/a.md"})", "not an absolute path: docs/a.md"},
      {"shell_window_title", R"({"title": ["a"]})", "invalid type: sequence, expected a string"},
      // a boolean
      {"shell_window_fullscreen", "{}", "missing field `on`"},
      {"shell_window_fullscreen", R"({"on": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      // a number
      {"shell_zoom", "{}", "missing field `level`"},
      {"shell_zoom", R"({"level": "2"})", "invalid type: string \"2\", expected f64"},
      {"shell_zoom", R"({"level": 9})", "zoom level 9 is outside 0.25 to 5"},
      // dialog filters
      {"shell_dialog_open", "{}", "missing field `filters`"},
      {"shell_dialog_open", R"({"filters": {}})", "invalid type: map, expected a sequence"},
      {"shell_dialog_open", R"({"filters": [5]})", "invalid type: integer `5`, expected struct DialogFilter"},
      {"shell_dialog_open", R"({"filters": [{"extensions": ["md"]}]})", "missing field `name`"},
      {"shell_dialog_open", R"({"filters": [{"name": "M"}]})", "missing field `extensions`"},
      {"shell_dialog_open", R"({"filters": [{"name": "M", "extensions": "md"}]})",
       "invalid type: string \"md\", expected a sequence"},
      {"shell_dialog_open", R"({"filters": [{"name": "M", "extensions": [1]}]})",
       "invalid type: integer `1`, expected a string"},
      {"shell_dialog_save", R"({"filters": []})", "missing field `defaultPath`"},
      {"shell_dialog_save", R"({"filters": [], "defaultPath": 2})", "invalid type: integer `2`, expected a string"},
      {"shell_dialog_save", R"({"filters": 1, "defaultPath": 2})", "invalid type: integer `1`, expected a sequence"},
      {"shell_dialog_save", R"({"defaultPath": 2})", "invalid type: integer `2`, expected a string"},
      // an optional path
      {"shell_list_dir", R"({"path": 3})", "invalid type: integer `3`, expected a string"},
      {"shell_list_dir", R"({"path": "notes"})", "not an absolute path: notes"},
      // addresses that never reach another program
      {"shell_open_url", R"({"url": "file:///etc/passwd"})",
       "refused to open file:///etc/passwd: only http, https and mailto addresses open"},
      {"shell_open_url", R"j({"url": "javascript:alert(1)"})j",
       "refused to open javascript:alert(1): only http, https and mailto addresses open"},
      // the table itself
      {"nope", "{}", "unknown command nope"},
  };
  Table t;
  for (const Case& c : cases) {
    const Result<Json> r = t.call(c.command, c.args);
    // Fatal, because the next line reads the error, which a successful Result does not hold. It
    // also ends the test, so the rows after a wrongly accepted one are not run.
    ASSERT_FALSE(r.ok()) << c.command << " " << c.args << " answered " << r.value();
    EXPECT_EQ(r.error(), c.error) << c.command << " " << c.args;
  }
}

TEST(ParseBody, BuildsWhatTheLibrarysParserBuilds) {
  std::string many = "{";
  // Forty members over thirty keys: k0 to k9 come twice, so k0 must stay first but hold 30, and k9
  // must hold 39.
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i % 30) + "\":" + std::to_string(i) + ",";
  // The loop leaves a comma at the end; the closing brace takes its place.
  many.back() = '}';
  const std::string bodies[] = {
      R"({"b":1,"a":[true,null,{"z":"x","y":1.5}],"c":{"d":{}}})",
      R"({"a":1,"b":2,"a":3})",  // a repeated key keeps its first place and its last value
      many,                      // the same beyond the point where keys are indexed
      R"([1,-2,18446744073709551615,"\u00e9",[]])",
      R"("text")",
      "null",
  };
  for (const std::string& body : bodies) {
    const Result<Json> got = parse_body(body);
    ASSERT_TRUE(got) << body;
    const Json want = Json::parse(body);
    EXPECT_EQ(*got, want) << body;
    EXPECT_EQ(got->dump(), want.dump()) << body;  // the same order of members
  }
  // In turn: no text, an object cut short, a missing value, text after the end, and a trailing
  // comma. They share one message, with no position or parser detail in it.
  for (const char* bad : {"", "{", R"({"a":})", R"({"a":1}x)", "[1,]"})
    EXPECT_EQ(parse_body(bad).error(), "the body is not JSON") << bad;
}

// 100,000 keys cost about 15 s of a core while each key was looked up by
// a scan; the figures are in bench/args_bench.cpp.
TEST(ParseBody, ManyKeysAreReadOnceEach) {
  constexpr int kKeys = 100000;
  std::string body = "{";
  for (int i = 0; i < kKeys; ++i) body += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // A repeat of the first key, which also uses up the loop's last comma. It must overwrite 0 with
  // "last" and add no member, so the size stays 100,000.
  body += "\"key0\":\"last\"}";
  const Result<Json> got = parse_body(body);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), size_t{kKeys});
  EXPECT_EQ(got->begin().key(), "key0");
  EXPECT_EQ(got->at("key0"), "last");
  // The last member is still key99999: the repeated key0 was not moved to the end.
  EXPECT_EQ((--got->end()).key(), "key" + std::to_string(kKeys - 1));
  EXPECT_EQ(got->at("key77777"), 77777);
}

TEST(CommandTable, AnswersValuesAndWrapsThemInTheEnvelope) {
  Table t;
  EXPECT_EQ(t.call("shell_app_version", "{}").value(), PLUMEO_VERSION);
  EXPECT_EQ(t.call("exit_cancel", "{}").value(), nullptr);
  // A field the command does not know, here `extra`, is ignored rather than refused. A command
  // with nothing to tell answers null, which the envelope still carries under `ok`.
  EXPECT_EQ(envelope(t.call("shell_window_title", R"({"title": "x", "extra": 1})")), Json::parse(R"({"ok": null})"));
  EXPECT_EQ(envelope(t.call("nope", "{}")), Json::parse(R"({"err": "unknown command nope"})"));
  for (const char* name : {"exit_ack", "exit_now", "exit_cancel", "clipboard_text", "shell_dialog_open",
                                  "shell_dialog_save", "shell_open_url", "shell_reveal_path", "shell_window_title",
                                  "shell_window_fullscreen", "shell_zoom", "shell_app_version", "shell_list_dir"})
    EXPECT_TRUE(t.core.commands().has(name)) << name;
}

// The answer text is sized ahead of writing; it must still be exactly the
// library's own compact UTF-8 form, escapes and broken UTF-8 included.
TEST(AnswerText, Utf8JsonIsTheLibrarysCompactForm) {
  const Json cases[] = {
      Json(),
      Json::object(),
      Json::array(),
      Json(42),
      Json(-1.5),
      Json("中文的句子。\n\"quoted\"\t\\ and \x01 control"),
      Json(std::string("broken \xff\xfe UTF-8")),
      Json{{"ok", {{"nodes", Json::array({Json{{"id", "a"}, {"body", std::string(5000, 'x') + "\n"}}})},
                   {"dirty", false},
                   {"n", nullptr}}}},
      Json::array({Json::array({1, 2}), Json::object(), "", std::string(100000, '"')}),
  };
  for (const Json& value : cases) {
    // The trace escapes to ASCII, so cutting it at 200 bytes cannot split a character, and it
    // replaces broken UTF-8, which would otherwise make dump throw. Without the cut, the case of
    // 100,000 quotes would print over 200,000 bytes.
    SCOPED_TRACE(value.dump(-1, ' ', true, Json::error_handler_t::replace).substr(0, 200));
    EXPECT_EQ(utf8_json(value), value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

TEST(CommandTable, ExceptionInHandlerBecomesItsError) {
  CommandTable table;
  // at() throws on the empty object, so the handler never returns a Result; call has to catch the
  // exception and make its text the error.
  table.add("boom", {}, [](const Json& a) -> Result<Json> { return a.at("missing"); });
  const Result<Json> r = table.call("boom", Json::object());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("missing"), std::string::npos) << r.error();
}

TEST(UrlMayOpen, OnlyWebAndMailAddresses) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"http://example.com", true},   {"https://example.com/a?b=c#d", true}, {"HTTPS://EXAMPLE.COM", true},
      {"mailto:a@example.com", true}, {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
      {"ftp://example.com", false},   {"data:text/html,hi", false},        {"http:example.com", false},
      {"https://", false},            {"https://a b", false},              {"https://a\nb", false},
      {"mailto:", false},             {"", false},                         {"/etc/passwd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(url_may_open(c.url), c.opens) << c.url;
}

TEST(ListDir, FoldersThenMarkdownFilesByName) {
  testing::TempDir dir;
  namespace fs = std::filesystem;
  // Made in reverse order of name, so that the expected order is less likely to come from the file
  // system by chance.
  fs::create_directory(dir.file("zeta"));
  fs::create_directory(dir.file("alpha"));
  fs::create_directory(dir.file(".git"));
  // The extension counts in capitals too, c.txt is left out for its extension, and .hidden.md for
  // its leading dot, as is the .git folder.
  for (const char* f : {"b.md", "a.MARKDOWN", "c.txt", ".hidden.md"}) std::ofstream(dir.file(f)) << "x";

  const Result<Json> r = list_dir(dir.path());
  ASSERT_TRUE(r.ok()) << r.error();
  // The listing answers with the resolved path, which differs from dir.path() where the temporary
  // folder is reached through a link.
  const std::string real = fs::canonical(dir.path()).string();
  EXPECT_EQ(r.value()["path"], real);
  EXPECT_EQ(r.value()["parent"], fs::path(real).parent_path().string());
  std::vector<std::string> names;
  // The slash marks folders, so one comparison checks names, order and the `dir` flag.
  for (const Json& e : r.value()["entries"]) names.push_back(e["name"].get<std::string>() + (e["dir"] ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"alpha/", "zeta/", "a.MARKDOWN", "b.md"}));
  EXPECT_EQ(r.value()["entries"][3]["path"], real + "/b.md");

  // The root has no folder above it, and its parent is null rather than "/" again.
  EXPECT_EQ(list_dir("/").value()["parent"], nullptr);
  const Result<Json> missing = list_dir(dir.file("nowhere"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().starts_with("cannot list " + dir.file("nowhere") + ": ")) << missing.error();
}

TEST(PathExists, AnythingAtThePathCountsEvenADanglingLink) {
  testing::TempDir dir;
  namespace fs = std::filesystem;
  std::ofstream(dir.file("notes.md")) << "x";
  fs::create_directory(dir.file("folder"));
  // The target does not exist, so a check that follows links would answer false; the link itself
  // has to be looked at.
  fs::create_symlink(dir.file("gone.md"), dir.file("link.md"));
  struct Case {
    std::string path;
    bool exists;
  };
  // A path below an ordinary file and one below a missing folder are both plain "no" answers,
  // though the system reports them as different errors.
  const Case cases[] = {
      {dir.file("notes.md"), true},         {dir.file("folder"), true},
      {dir.file("link.md"), true},          {dir.file("notes"), false},
      {dir.file("notes.md/inside"), false}, {dir.file("nowhere/x.md"), false},
  };
  for (const Case& c : cases) {
    const Result<Json> r = path_exists(c.path);
    ASSERT_TRUE(r.ok()) << c.path << ": " << r.error();
    EXPECT_EQ(r.value(), c.exists) << c.path;
  }
  // A relative path is an error and not false, since what it names would depend on the process's
  // working folder.
  EXPECT_EQ(path_exists("notes.md").error(), "not an absolute path: notes.md");
  Table t;
  EXPECT_EQ(t.call("shell_path_exists", R"({"path": "/"})").value(), true);
}

}  // namespace
}  // namespace plumeo
