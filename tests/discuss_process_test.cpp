// Discussions with a running assistant program, through the command table as
// the page calls them, the program being tests/fake_claude/claude (see
// discuss_fixture.h).
#include "discuss_fixture.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using discuss_testing::Discussions;
using testing::id;
using testing::put;
using testing::slurp;

TEST_F(Discussions, SpawnSendAndStreamIntoTheFileAndTheList) {
  const std::string d = spawn(2);
  EXPECT_EQ(file(d)["state"], "open");
  // Kept for its session id, which must be the one recorded in the file.
  const Json init = events_.wait("init");
  say(d, "hello");
  std::string streamed;
  for (const Json& e : events_.of_kind("delta")) streamed += e["text"].get<std::string>();
  // The streamed pieces end in a space that the recorded turn does not have, so the file is not
  // simply the pieces joined together.
  EXPECT_EQ(streamed, "You said: hello ");
  EXPECT_EQ(events_.wait("thinking")["tokens"], 42);

  const Json f = ok("discussion_get", {{"id", d}});
  EXPECT_EQ(f["session_id"], init["sessionId"]);
  ASSERT_EQ(f["turns"].size(), 2u);
  EXPECT_EQ(f["turns"][0]["text"], "hello");
  EXPECT_EQ(f["turns"][1]["text"], "You said: hello");
  EXPECT_EQ(file(d)["turns"].size(), 2u);
  EXPECT_EQ(f["anchor_title"], "Alpha");

  const std::vector<Json> argv = claude_log("argv");
  ASSERT_EQ(argv.size(), 1u);
  const std::vector<std::string> tail(argv[0].end() - 4, argv[0].end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--tools", "", "--model", "haiku"}));
  // The indices fix the order of the arguments: the flag at 11, the path of the prompt file at 12.
  // An argument added before them moves both.
  EXPECT_EQ(argv[0][11], "--system-prompt-file");
  EXPECT_EQ(fs::path(argv[0][12].get<std::string>()).parent_path(), fs::path(folder()));
  // The fake notes the mode when it starts, because the prompt file is gone once the program has
  // ended.
  EXPECT_EQ(claude_log("prompt_mode").at(0), "0o600");
  const std::string prompt = prompt_of(0);
  EXPECT_TRUE(prompt.starts_with("You are a thinking partner")) << prompt;
  EXPECT_NE(prompt.find("\n\nMode: chat.\n\n"), std::string::npos);

  const Json rows = ok("material_list");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["kind"], "discussion");
  // The list takes the title from the writer's first message. The heading the discussion hangs on,
  // "Alpha", is kept apart as the anchor title.
  EXPECT_EQ(rows[0]["title"], "hello");
  EXPECT_EQ(rows[0]["live"], true);
  EXPECT_EQ(ok("discussion_list")[0]["turns"], 2);
  // The search is for raw text, so the order of the keys in the journal line is checked along with
  // their values.
  EXPECT_NE(journal().find(R"("discussion":")" + d + R"(","ev":"discuss-spawn","mode":"chat","node":")" + id(2)),
            std::string::npos)
      << journal();
}

TEST_F(Discussions, AReverseOutlineOfTheRootIsTheWholeCompiledDocument) {
  spawn(0, "reverse-outline");
  events_.wait("init");  // the fake has logged its start
  const Json argv = claude_log("argv").at(0);
  const std::string prompt = prompt_of(0);
  EXPECT_TRUE(prompt.starts_with("You are auditing the structure of a compiled essay excerpt.")) << prompt;
  // The position is kept because the same text may also stand earlier in the prompt, in the
  // context. The searches below start from it, so they find the bodies in the compiled part.
  const size_t compiled = prompt.find("\n\nCompiled text of the subtree (what a reader sees):\n\n");
  ASSERT_NE(compiled, std::string::npos);
  EXPECT_NE(prompt.find("a body", compiled), std::string::npos);
  EXPECT_NE(prompt.find("b body", compiled), std::string::npos);
  // This mode runs another model than chat, whose arguments end in "haiku".
  EXPECT_EQ(std::vector<std::string>(argv.end() - 2, argv.end()), (std::vector<std::string>{"--model", "sonnet"}));
}

TEST_F(Discussions, AChapterFarLongerThanOneArgumentStartsAReverseOutline) {
  // 60,000 characters are 180,000 bytes in UTF-8: more than one argument may hold.
  std::string chapter;
  // Ten characters of three bytes, 6000 times. Linux commonly limits a single argument to 131,072
  // bytes, so 180,000 could not be passed on the command line and must travel in the file.
  for (int i = 0; i < 6000; ++i) chapter += "论证需要证据与推理。";
  ok("node_set_body", {{"id", id(3)}, {"body", chapter + "\n"}, {"epoch", epoch_}});
  const std::string d = spawn(3, "reverse-outline");
  events_.wait("init");
  const std::string prompt = prompt_of(0);
  EXPECT_NE(prompt.find("Compiled text of the subtree (what a reader sees):\n\n"), std::string::npos);
  // Twice 180,000 bytes, and strictly more because of the instructions around them. One copy alone
  // would stay far below that.
  EXPECT_GT(prompt.size(), 2 * chapter.size());  // in the context and in the compiled subtree
  EXPECT_EQ(prompt_files(), 1u);
  // The writer's text does not stay behind once the process has ended.
  ok("discussion_close", {{"id", d}});
  // The prompt file is tied to the life of the process, not to the close request, so the count is
  // taken after the exit is reported.
  events_.wait("exit");
  EXPECT_EQ(prompt_files(), 0u);
}

TEST_F(Discussions, ALoggedOutProgramSaysSoAndNothingOfItIsKept) {
  // The program inherits the environment when it is started, so the variable has to be set before
  // the spawn. TearDown removes it again.
  setenv("FAKE_CLAUDE_LOGGED_OUT", "1", 1);
  const std::string d = spawn(2);
  ok("discussion_send", {{"id", d}, {"text", "hello"}});
  const Json failed = events_.wait("turn");
  EXPECT_EQ(failed["isError"], true);
  EXPECT_EQ(failed["reason"], "not-logged-in");
  EXPECT_EQ(failed["closing"], false);
  EXPECT_EQ(failed["text"], "Not logged in · Please run /login");
  // The program stays alive while its input is open: the discussion is still live.
  EXPECT_EQ(ok("discussion_list")[0]["live"], true);

  // Its closing reply is a failure too: no summary, the discussion stays open.
  const size_t from = events_.size();
  ok("discussion_distill", {{"id", d}});
  // Without the starting position the wait would return the first failure, which is still in the
  // recorder.
  const Json refused = events_.wait("turn", {}, from);
  EXPECT_EQ(refused["isError"], true);
  EXPECT_EQ(refused["closing"], true);
  expect_only_the_writer_kept(d, {"hello"});
  EXPECT_EQ(ok("discussion_list")[0]["turns"], 1);
  // A close left pending would turn the next good reply into a summary and end the discussion
  // against the writer's wish.
  EXPECT_FALSE(discuss::live_doc(path_of(d))->pending.has_value());
}

TEST_F(Discussions, CloseAllStopsEveryProcess) {
  const std::string a = spawn(2), b = spawn(3, "audit");
  EXPECT_EQ(ok("discussion_close_all"), Json(nullptr));
  // The list is read after both exits, so it shows the state once the processes are gone.
  events_.wait_count("exit", 2);
  for (const Json& m : ok("discussion_list")) EXPECT_EQ(m["live"], false) << m["id"];
  EXPECT_EQ(err("discussion_send", {{"id", a}, {"text", "x"}}), "discussion is not live");
}

TEST_F(Discussions, ResearchReportsTheFetchAndKeepsItsSource) {
  const std::string d = spawn(3, "research");
  say(d, "find it");
  const Json tool = events_.wait("tool");
  EXPECT_EQ(tool["name"], "WebFetch");
  EXPECT_EQ(tool["hint"], "https://example.org/fetched");
  // The address the program fetched serves twice: as the hint of the "tool" event and as a source
  // in the file.
  EXPECT_EQ(file(d)["sources"], Json::parse(R"([{"url":"https://example.org/fetched"}])"));
}

TEST_F(Discussions, WithoutTheProgramNothingIsWrittenAndARevivalIsUndone) {
  fs::remove(dir_.file("home/.local/bin/claude"));
  EXPECT_EQ(err("discussion_spawn", {{"anchor", id(2)}, {"mode", "chat"}}), "claude CLI not found");
  // Either the folder was not created or it is empty. Both mean that the failed spawn left no
  // discussion behind.
  EXPECT_FALSE(fs::exists(folder()) && !fs::is_empty(folder()));
  // A state other than "open" makes the helper set a closing time as well. The resume that fails
  // must leave both as they were, or a closed discussion would look open with no program behind
  // it.
  const std::string d = stored(3, "s1", 2, "discarded");
  EXPECT_EQ(err("discussion_resume", {{"id", d}}), "claude CLI not found");
  EXPECT_EQ(file(d)["state"], "discarded");
  EXPECT_EQ(file(d)["closed_at"], "2020-01-02T00:00:00Z");
  EXPECT_EQ(err("discussion_send", {{"id", d}, {"text", "x"}}), "discussion is not live");
  // The program is still missing here, yet the answer is about the mode, so the mode is checked
  // before the program is looked for.
  EXPECT_EQ(err("discussion_spawn", {{"anchor", id(2)}, {"mode", "poem"}}), "unknown discussion mode poem");
}

TEST_F(Discussions, ACrashIsReportedWithTheLast2000BytesOfItsErrors) {
  // This makes the fake write more error output than the 2000 bytes that are kept. The end is what
  // must survive, since the message about the crash comes last.
  setenv("FAKE_CLAUDE_STDERR", "3000", 1);
  setenv("FAKE_CLAUDE_CRASH", "1", 1);
  const std::string d = spawn(2);
  ok("discussion_send", {{"id", d}, {"text", "boom"}});
  const Json exit = events_.wait("exit");
  EXPECT_EQ(exit["code"], 3);
  const std::string tail = exit["stderr"];
  EXPECT_EQ(tail.size(), 2000u);
  EXPECT_TRUE(tail.ends_with("eee\nfake claude crashed\n")) << tail.substr(tail.size() - 40);
  EXPECT_EQ(ok("discussion_list")[0]["live"], false);
  // The writer's line is recorded without waiting for an answer, so it outlives the crash.
  EXPECT_EQ(file(d)["turns"].size(), 1u);
}

TEST_F(Discussions, GarbageLinesAreIgnoredAndTheFileStaysWhole) {
  setenv("FAKE_CLAUDE_GARBAGE", "1", 1);
  const std::string d = spawn(2);
  // The wait inside say returns only if the reply is still read among the unreadable lines. The
  // two turns then show that none of those lines was recorded.
  say(d, "still there?");
  EXPECT_EQ(file(d)["turns"].size(), 2u);
}

TEST_F(Discussions, ALostSessionIsReplayedOnceWithoutAnExitEvent) {
  // Four stored turns, "turn 0" to "turn 3", alternating between the writer and the assistant. The
  // replay is built from these.
  const std::string d = stored(3, "gone-session", 4);
  const Json meta = ok("discussion_resume", {{"id", d}});
  EXPECT_EQ(meta["live"], true);
  events_.wait("turn", [](const Json& e) { return e["text"] == "I am back."; });
  const std::vector<Json> argv = claude_log("argv");
  // Two starts: the first asks for the lost session and is refused, the second starts afresh
  // without "--resume" and gets the transcript as its one message.
  ASSERT_EQ(argv.size(), 2u);
  EXPECT_EQ(argv[0][argv[0].size() - 1], "gone-session");
  EXPECT_EQ(std::find(argv[1].begin(), argv[1].end(), "--resume"), argv[1].end());
  const std::vector<Json> said = claude_log("user");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].get<std::string>().starts_with("Context recovery:"));
  // In the replay the stored role "user" becomes "[writer]" and "assistant" becomes "[you]", as
  // the text speaks to the assistant.
  EXPECT_NE(said[0].get<std::string>().find("\n[writer]\nturn 0\n\n[you]\nturn 1\n"), std::string::npos);
  EXPECT_TRUE(events_.of_kind("exit").empty());
  for (const Json& turn : events_.of_kind("turn")) EXPECT_EQ(turn["isError"], false) << turn;  // the refusal stays quiet
  const Json init = events_.wait("init");
  // The new session id must replace the lost one, or the next resume would be refused in the same
  // way.
  EXPECT_EQ(file(d)["session_id"], init["sessionId"]);
  EXPECT_NE(journal().find(R"("ev":"discuss-resume")"), std::string::npos);
}

TEST_F(Discussions, ALostSessionClosedByTheWriterEndsWithAnExitAndNoReplay) {
  // The slow fake leaves time for the close to arrive while the resume is still under way.
  setenv("FAKE_CLAUDE_SLOW", "1", 1);
  const std::string d = stored(3, "gone-session", 2);
  ok("discussion_resume", {{"id", d}});
  ok("discussion_close", {{"id", d}});
  // The exit code is null because the program was stopped from here and did not end by itself.
  EXPECT_EQ(events_.wait("exit")["code"], nullptr);
  // An empty log passes. A start without "--resume" would be the replay, which must not follow
  // once the writer has closed the discussion.
  for (const Json& argv : claude_log("argv"))  // the fake may not even have started
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--resume"), argv.end());
  EXPECT_EQ(file(d)["session_id"], "gone-session");
}

TEST_F(Discussions, AFailedCloseRequestLeavesNoCloseBehind) {
  // The stored session is what makes a program necessary here: with it the summary is asked for,
  // while a discussion with no session and no turns closes without one.
  const std::string d = stored(3, "s1", 2);
  fs::remove(dir_.file("home/.local/bin/claude"));
  EXPECT_EQ(err("discussion_distill", {{"id", d}}), "claude CLI not found");
  Result<std::shared_ptr<discuss::DiscussionDoc>> doc = discuss::open_ddoc(doc_path(), d);
  ASSERT_TRUE(doc);
  // The request had to note the close before it could start a program. If the note stayed, a later
  // ordinary reply would be taken for the summary.
  EXPECT_FALSE((*doc)->pending.has_value());
  EXPECT_EQ(file(d)["state"], "open");
}

TEST_F(Discussions, DeletingWhileItStreamsKillsItAndALatePersistDoesNotResurrectIt) {
  setenv("FAKE_CLAUDE_SLOW", "1", 1);
  const std::string d = spawn(2);
  ok("discussion_send", {{"id", d}, {"text", "slowly"}});
  // Holding the document keeps it in memory after the deletion, as a reader still at work on its
  // stream would.
  const std::shared_ptr<discuss::DiscussionDoc> held = discuss::live_doc(path_of(d));
  ASSERT_TRUE(held);
  EXPECT_EQ(ok("discussion_delete", {{"id", d}}), Json(nullptr));
  EXPECT_FALSE(fs::exists(path_of(d)));
  EXPECT_EQ(events_.wait("exit")["code"], nullptr);
  // Saving reports success but must not create the file again, otherwise a deleted discussion
  // would come back.
  EXPECT_TRUE(discuss::persist(*held).ok());
  EXPECT_FALSE(fs::exists(path_of(d)));
  EXPECT_TRUE(ok("discussion_list").empty());
  // rfind with position 0 tests the beginning only. What follows the prefix is left open.
  EXPECT_EQ(err("discussion_delete", {{"id", d}}).rfind("delete failed: ", 0), 0u);

  put(path_of(d), discuss::serialize(held->file));  // put back, as an undo would
  EXPECT_TRUE(discuss::persist(*held).ok());
  EXPECT_NE(file(d)["updated_at"], "");
  EXPECT_EQ(ok("discussion_list").size(), 1u);
}

TEST_F(Discussions, DistillingALiveDiscussionTurnsTheNextReplyIntoItsSummary) {
  const std::string d = spawn(2);
  say(d, "a point");
  // The command answers at once with null. The outcome arrives later, as the "closed" event.
  EXPECT_EQ(ok("discussion_distill", {{"id", d}}), Json(nullptr));
  const Json closed = events_.wait("closed");
  EXPECT_EQ(closed["state"], "distilled");
  EXPECT_EQ(closed["unrecorded"], nullptr);
  const Json f = file(d);
  EXPECT_EQ(f["state"], "distilled");
  EXPECT_EQ(f["summary"], "- The claim holds.\nSources: https://example.org/summary");
  EXPECT_TRUE(f["closed_at"].is_string());
  // The closing prompt and its reply are not turns: the count stays at the two from the talk
  // before, and the reply goes into the summary.
  EXPECT_EQ(f["turns"].size(), 2u);
  EXPECT_EQ(f["sources"], Json::parse(R"([{"url":"https://example.org/summary"}])"));
  EXPECT_NE(journal().find(R"("discussion":")" + d + R"(","ev":"discuss-distilled")"), std::string::npos);
}

TEST_F(Discussions, ClosingIdleDiscussions) {
  // Never answered and no session: closed at once, without a summary.
  const std::string idle = stored(3, std::nullopt, 0);
  ok("discussion_distill", {{"id", idle}});
  // The event is read without waiting, so with nothing to ask a program for, it must be out before
  // the command returns.
  EXPECT_EQ(events_.of_kind("closed").at(0), Json::parse(R"({"id":")" + idle +
                                                         R"(","kind":"closed","state":"distilled","unrecorded":null})"));
  EXPECT_EQ(file(idle)["state"], "distilled");
  EXPECT_EQ(file(idle)["summary"], nullptr);
  EXPECT_TRUE(file(idle)["closed_at"].is_string());
  EXPECT_TRUE(claude_log("argv").empty());

  // Stopped, with a session: that session is resumed and asked for the summary.
  const std::string d = spawn(2);
  say(d, "keep this");
  ok("discussion_close", {{"id", d}});
  EXPECT_EQ(ok("discussion_list")[0]["live"], false);
  // The "closed" event of the idle discussion is already recorded, so the wait has to start after
  // it.
  const size_t from = events_.size();
  ok("discussion_discard", {{"id", d}});
  EXPECT_EQ(events_.wait("closed", {}, from)["state"], "discarded");
  EXPECT_EQ(file(d)["state"], "discarded");
  EXPECT_EQ(file(d)["summary"], "- The claim holds.\nSources: https://example.org/summary");
  // The last two arguments are "--resume" and the session id, so the flag is the second from the
  // end.
  EXPECT_EQ(claude_log("argv").back()[claude_log("argv").back().size() - 2], "--resume");

  // A discarded discussion revives on resume.
  ok("discussion_close", {{"id", d}});
  const Json revived = ok("discussion_resume", {{"id", d}});
  EXPECT_EQ(revived["state"], "open");
  // Reviving has to clear the closing time along with the state. The failed revival in an earlier
  // test checks the reverse.
  EXPECT_EQ(file(d)["closed_at"], nullptr);
}

TEST_F(Discussions, SendsFromTwoThreadsNeverInterleaveOrLoseATurn) {
  const std::string d = spawn(2);
  // Each sender writes 0 to 14 behind its letter, so there are 30 messages and, with one reply to
  // each, 60 turns.
  constexpr int kEach = 15;
  auto sender = [&](char who) {
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(ok("discussion_send", {{"id", d}, {"text", who + std::to_string(i)}}), Json(nullptr));
  };
  std::thread a(sender, 'a'), b(sender, 'b');
  a.join();
  b.join();
  // A reply's event goes out after it is recorded: with every event in, the file has every turn.
  events_.wait_count("turn", 2 * kEach);
  std::vector<std::string> said;
  for (const Json& s : claude_log("user")) said.push_back(s);
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said.size(), 2u * kEach);
  EXPECT_EQ(said.front(), "a0");
  // The order is that of strings, not numbers: "b9" comes after "b14", so it is the last.
  EXPECT_EQ(said.back(), "b9");
  EXPECT_EQ(file(d)["turns"].size(), 4u * kEach);
}

TEST_F(Discussions, AReplyOfAnOlderLaunchNeverTakesANewerClose) {
  const std::string d = stored(3, "s", 2);
  Result<std::shared_ptr<discuss::DiscussionDoc>> doc = discuss::open_ddoc(doc_path(), d);
  ASSERT_TRUE(doc);
  (*doc)->pending = discuss::PendingClose{7, "discarded"};
  // The line carries no words of its own. The text comes from the reply gathered so far, which the
  // test fills in by hand.
  const std::string result = R"({"type":"result","is_error":false})";
  discuss::Reply reply;
  reply.text = "older reply";
  // The close waits for launch 7 and this result is from launch 6, so it is filed as an ordinary
  // turn: two stored turns become three and the close stays pending.
  EXPECT_EQ((*discuss::handle_line(**doc, 6, result, reply))["kind"], "turn");
  EXPECT_TRUE((*doc)->pending.has_value());
  EXPECT_EQ(file(d)["turns"].size(), 3u);
  reply.text = "the summary";
  // The launch number now matches, so the same kind of line ends the discussion and its text
  // becomes the summary.
  const Json closed = *discuss::handle_line(**doc, 7, result, reply);
  EXPECT_EQ(closed["kind"], "closed");
  EXPECT_EQ(closed["state"], "discarded");
  EXPECT_FALSE((*doc)->pending.has_value());
  EXPECT_EQ(file(d)["summary"], "the summary");
}

TEST_F(Discussions, TheProgramsFailureShapesAreFailuresWithTheirWords) {
  const std::string d = stored(3, "s", 2);
  Result<std::shared_ptr<discuss::DiscussionDoc>> doc = discuss::open_ddoc(doc_path(), d);
  ASSERT_TRUE(doc);
  const std::string login = R"({"type":"assistant","error":"authentication_failed","message":{"content":[{"type":"text","text":"Not logged in"}]}})";
  const std::string overloaded = R"({"type":"assistant","error":"overloaded","message":{"content":[{"type":"text","text":"Busy"}]}})";
  const std::string words = R"({"type":"assistant","message":{"content":[{"type":"text","text":"half an answer"}]}})";
  // The rows fix where the words come from. An error on the assistant line counts even if the
  // result says otherwise ("Busy"), the result's own words win over those already gathered
  // ("Stopped"), and an errors list is joined without its empty entries: "a", "", "b" gives "a;
  // b". Only the authentication error gets a reason of its own.
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string text, reason;
  } cases[] = {
      {"not logged in", {login, R"({"type":"result","is_error":true,"result":"Not logged in"})"}, "Not logged in", "not-logged-in"},
      {"another error", {overloaded, R"({"type":"result","is_error":false})"}, "Busy", "failed"},
      {"a failed result after words", {words, R"({"type":"result","is_error":true,"result":"Stopped"})"}, "Stopped", "failed"},
      {"only the errors list", {R"({"type":"result","is_error":true,"errors":["a","","b"]})"}, "a; b", "failed"},
      {"no words at all", {R"({"type":"result","is_error":true})"}, "", "failed"},
  };
  for (const auto& c : cases) {
    discuss::Reply reply;
    std::optional<Json> e;
    // The event of the last line is the one that is kept, since the result line decides how the
    // turn ended.
    for (const std::string& line : c.lines) e = discuss::handle_line(**doc, 1, line, reply);
    ASSERT_TRUE(e) << c.what;
    EXPECT_EQ((*e)["isError"], true) << c.what;
    EXPECT_EQ((*e)["text"], c.text) << c.what;
    EXPECT_EQ((*e)["reason"], c.reason) << c.what;
    EXPECT_EQ(reply.text, "") << c.what;  // nothing of it reaches the next turn
  }
  // Still the two stored turns: none of the failures was recorded.
  EXPECT_EQ(file(d)["turns"].size(), 2u);

  // A resumed launch that the program refuses before its session starts: nothing to say.
  discuss::Reply resumed;
  resumed.resumed = true;
  // A similar result is a failure in the table above. Here the launch is a resume with no session
  // started yet, so no event is made of it, which lets the replay go ahead quietly.
  EXPECT_FALSE(discuss::handle_line(**doc, 1, R"({"type":"result","is_error":true,"errors":["No conversation found"]})", resumed));
}

TEST_F(Discussions, MergeMovesLiveAndStoredDiscussionsAndUndoPutsThemBack) {
  const std::string live = spawn(3);
  events_.wait("init");
  const std::string kept = stored(3, std::nullopt, 0);
  const std::string bystander = stored(2, std::nullopt, 0);
  // The anchors are read from the files at each call, in the order live, kept, bystander, so they
  // show what was saved.
  auto anchors = [&] {
    return std::vector<std::string>{file(live)["anchor"], file(kept)["anchor"], file(bystander)["anchor"]};
  };
  ok("verb_apply", {{"verb", {{"kind", "merge"}, {"node", id(2)}}}, {"epoch", epoch_}});
  EXPECT_EQ(anchors(), (std::vector<std::string>{id(2), id(2), id(2)}));
  EXPECT_EQ(ok("discussion_get", {{"id", live}})["anchor_title"], "Alpha");
  // The count is 2, for the live and the stored discussion that moved. The bystander was already
  // at the target.
  EXPECT_NE(journal().find(R"("ev":"material-follow-merge","from":")" + id(3) + R"(","move":2,)"), std::string::npos);
  ok("doc_undo", {{"epoch", epoch_}});
  // The bystander stays at node 2, so undo has to know which discussions the merge moved. Sending
  // back everything found at node 2 would take it along.
  EXPECT_EQ(anchors(), (std::vector<std::string>{id(3), id(3), id(2)}));
  EXPECT_EQ(file(kept)["anchor_title"], "Beta");
  ok("doc_redo", {{"epoch", epoch_}});
  EXPECT_EQ(anchors(), (std::vector<std::string>{id(2), id(2), id(2)}));
}

TEST_F(Discussions, ReanchorByHand) {
  const std::string d = stored(3, std::nullopt, 0);
  EXPECT_EQ(err("discussion_reanchor", {{"id", d}, {"anchor", "nope"}}), "unknown node nope");
  // The node is checked before anything changes, so the refused move leaves the old anchor in the
  // file.
  EXPECT_EQ(file(d)["anchor"], id(3));
  const Json meta = ok("discussion_reanchor", {{"id", d}, {"anchor", id(2)}});
  EXPECT_EQ(meta["anchor"], id(2));
  // The title is refreshed with the anchor. Otherwise the discussion would still be labelled
  // "Beta".
  EXPECT_EQ(meta["anchorTitle"], "Alpha");
  EXPECT_EQ(meta["live"], false);
  EXPECT_EQ(file(d)["anchor"], id(2));
  EXPECT_NE(journal().find(R"("ev":"discuss-reanchor","node":")" + id(2)), std::string::npos);
  // The id becomes part of a file name, and one with a slash would lead into another folder.
  EXPECT_EQ(err("discussion_get", {{"id", "a/b"}}), "invalid discussion id");
}

TEST_F(Discussions, ListingSkipsBrokenFilesAndGetChecksTheName) {
  fs::create_directories(folder());
  put(folder() + "/a.json", R"({"id":"b","anchor":"root","mode":"chat","state":"open","updated_at":"2021"})");
  put(folder() + "/c.json", R"({"id":"c","anchor":"root","mode":"chat"})");
  put(folder() + "/d.json", R"({"id":"d","anchor":"root","mode":"chat","state":"open","updated_at":"2021"})");
  put(folder() + "/e.json", R"({"id":"e","anchor":"root","mode":"chat","state":"open","updated_at":"2022"})");
  const Json list = ok("discussion_list");
  std::vector<std::string> ids;
  for (const Json& m : list) ids.push_back(m["id"]);
  // The file that lacks its state is left out, but a.json is listed although it holds the id "b":
  // the name is compared only when a discussion is opened.
  ASSERT_EQ(ids.size(), 3u);
  // The latest update comes first. The other two share the year 2021, so their order is not
  // checked.
  EXPECT_EQ(ids[0], "e");
  EXPECT_EQ(err("discussion_get", {{"id", "a"}}), "discussion id mismatch (file does not match its name)");
  EXPECT_EQ(err("discussion_get", {{"id", "c"}}), "bad discussion file: missing field `state`");
  // The file names no engine, so reading it fills in this one.
  EXPECT_EQ(ok("discussion_get", {{"id", "d"}})["engine"], "lanxin-v1");
}

}  // namespace
}  // namespace plumeo
