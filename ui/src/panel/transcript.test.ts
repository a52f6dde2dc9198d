import { describe, expect, it } from "vitest";
import type { FailureReason } from "../bridge/types";
import { setActiveLang } from "../i18n/active";
import { exitReason, failureText, transcriptMarkdown } from "./transcript";

describe("the transcript", () => {
  const turns = [
    { role: "user", text: "Is it?\nReally?", ts: "" },
    { role: "assistant", text: "It is.", ts: "" },
  ] as const;

  it("quotes every line of the writer's turns and parts turns with a rule", () => {
    expect(transcriptMarkdown(turns, null)).toBe("> Is it?\n> Really?\n\n---\n\nIt is.");
  });

  it("ends with the streaming answer and its cursor", () => {
    expect(transcriptMarkdown(turns.slice(0, 1), "Partly")).toBe("> Is it?\n> Really?\n\n---\n\nPartly ▌");
    expect(transcriptMarkdown([], "")).toBe(" ▌");
  });
});

describe("a process's exit reason", () => {
  const cases: readonly [string, number | null, string, string][] = [
    ["the last two non-empty lines", 2, "a\nb\n\nc\n  \n", "b c"],
    ["one line", 1, "boom\n", "boom"],
    ["the code without output", 137, " \n", "137"],
  ];
  it.each(cases)("%s", (_, code, stderr, want) => {
    expect(exitReason(code, stderr)).toBe(want);
  });
});

describe("what the writer reads when the assistant program fails", () => {
  type Case = readonly [string, "zh" | "en", FailureReason | undefined, string, boolean, string];
  const cases: readonly Case[] = [
    ["not logged in: the cause and the fix, not the program's words", "zh", "not-logged-in", "Not logged in · Please run /login", false,
      "claude 还没有登录：在终端里运行 claude，按提示登录后再试"],
    ["the same in English", "en", "not-logged-in", "Not logged in · Please run /login", false,
      "claude is not logged in: run claude in a terminal, log in as it asks, then try again"],
    ["another failure names what the program said", "en", "failed", "Overloaded", false, "claude could not answer: Overloaded"],
    ["a failure without words is never an empty line", "zh", "failed", "  ", false, "claude 没能回答：它没有说明原因"],
    ["a refused close says the discussion stays open", "en", "not-logged-in", "", true,
      "The discussion stays open, nothing was archived. claude is not logged in: run claude in a terminal, log in as it asks, then try again"],
    ["a model service's refused key is said in Chinese, its words kept", "zh", "provider-key", "The model service refused the API key (HTTP 401).", false,
      "模型服务拒绝了 API 密钥，请在助手设置里检查密钥（The model service refused the API key (HTTP 401).）"],
    ["in English the service's sentence is the text, never claude's name", "en", "provider-timeout", "The model service did not answer in time; try again.", false,
      "The model service did not answer in time; try again."],
  ];
  it.each(cases)("%s", (_, lang, reason, said, closing, want) => {
    setActiveLang(lang);
    expect(failureText({ reason, said, closing })).toBe(want);
  });
});
