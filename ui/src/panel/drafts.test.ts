import { describe, expect, it } from "vitest";
import { Drafts, readDrafts, type Draft } from "./drafts";

function memory(initial: unknown) {
  const box = { stored: initial };
  const drafts = new Drafts({ load: () => box.stored, save: (v: Record<string, Draft>) => (box.stored = JSON.parse(JSON.stringify(v))) });
  return { box, drafts };
}

describe("discussion drafts", () => {
  it("read stored drafts, taking a plain string as one to send and dropping blank or malformed ones", () => {
    expect(readDrafts({ a: "hello", b: { text: "x", intent: "distill" }, c: { text: "y", intent: "shout" }, d: "  ", e: 3, f: { intent: "send" } })).toEqual({
      a: { text: "hello", intent: "send" },
      b: { text: "x", intent: "distill" },
      c: { text: "y", intent: "send" },
    });
    for (const bad of [null, "[1]", [1], 5]) expect(readDrafts(bad)).toEqual({});
  });

  it("store only non-blank drafts and forget one cleared to blank", () => {
    const { box, drafts } = memory({ old: "keep me" });
    drafts.set("d1", { text: "half a thought", intent: "distill" });
    drafts.set("d2", { text: "   ", intent: "send" });
    expect(box.stored).toEqual({ old: { text: "keep me", intent: "send" }, d1: { text: "half a thought", intent: "distill" } });
    drafts.set("d1", { text: "", intent: "distill" });
    expect(drafts.get("d1")).toEqual({ text: "", intent: "send" });
  });

  it("clear after a send only when the draft was not changed meanwhile", () => {
    const { drafts } = memory({});
    drafts.set("d", { text: "sent text", intent: "send" });
    drafts.clearIf("d", "sent text");
    expect(drafts.get("d").text).toBe("");
    drafts.set("d", { text: "typed after", intent: "send" });
    drafts.clearIf("d", "sent text");
    expect(drafts.get("d").text).toBe("typed after");
  });

  it("turn distilling off once a distill went out, whether or not the writer typed on meanwhile", () => {
    const { drafts } = memory({});
    for (const [now, left] of [["my words", ""], ["my words and more", "my words and more"]] as const) {
      drafts.set("d", { text: now, intent: "distill" });
      drafts.clearIf("d", "my words", "send");
      expect(drafts.get("d")).toEqual({ text: left, intent: "send" });
    }
  });
});
