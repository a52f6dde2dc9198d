import { describe, expect, it } from "vitest";
import { errorText, isConflictSignal, undoErrorText } from "./errors";

describe("errorText", () => {
  const cases: { err: unknown; lang: "zh" | "en"; want: string }[] = [
    { err: "", lang: "zh", want: "出了点问题，但没有留下说明" },
    { err: "   ", lang: "en", want: "Something went wrong, with nothing to say about it" },
    { err: null, lang: "en", want: "Something went wrong, with nothing to say about it" },
    { err: "cannot move root", lang: "zh", want: "cannot move root" },
    { err: new Error("no document open"), lang: "en", want: "no document open" },
    { err: "vx:stale-document", lang: "zh", want: "这个改动属于已经关掉的文档，没有执行" },
    {
      err: "vx:write-failed No space left on device (os error 28)", lang: "en",
      want: "The write did not reach the disk, so this change was not saved: No space left on device (os error 28)",
    },
    { err: new Error("vx:write-failed disk full"), lang: "zh", want: "写不进磁盘，这次改动没有落盘：disk full" },
    { err: "vx:update-gh-failed", lang: "en", want: "The gh CLI failed " },
    { err: "vx:no-such-code detail", lang: "en", want: "vx:no-such-code detail" },
  ];
  for (const c of cases) {
    it(`${String(c.err)} (${c.lang})`, () => expect(errorText(c.lang, c.err)).toBe(c.want));
  }
});

describe("conflict signal", () => {
  it.each([
    ["vx:external-change", true],
    ["vx:conflict-held", true],
    ["Save failed: vx:conflict-held", true],
    ["vx:conflict-not-held", false],
    ["vx:write-failed x", false],
  ])("%s → %s", (err, want) => expect(isConflictSignal(err)).toBe(want));
});

describe("undo and redo errors", () => {
  it("show coded errors through their text and plain ones as nothing to undo", () => {
    expect(undoErrorText("zh", "vx:stale-document", "undo")).toBe("这个改动属于已经关掉的文档，没有执行");
    expect(undoErrorText("zh", "nothing to undo", "undo")).toBe("没有可撤销的结构操作");
    expect(undoErrorText("en", "whatever", "redo")).toBe("No structural change to redo");
  });
});
