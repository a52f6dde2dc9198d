import { describe, expect, it } from "vitest";
import { exitReason, transcriptMarkdown } from "./transcript";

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
