import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import type { Flag } from "./flags";
import { flagAt, flagsIn, proofExtension, setFlags, setLive } from "./underlines";

const flag = (from: number, text: string, suggestions: string[] = ["x"]): Flag => ({
  from, to: from + text.length, text, kind: "zh", suggestions, note: null, key: `zh:${text}`,
});

function stateWith(doc: string, flags: Flag[]): EditorState {
  const s = EditorState.create({ doc, extensions: proofExtension({ changed: () => {}, choose: () => {} }) });
  return s.update({ effects: [setFlags.of(flags), setLive.of(true)] }).state;
}

describe("underlines", () => {
  const doc = "他做为代表发言，大家再接再励。";
  const both = [flag(1, "做为"), flag(10, "再接再励")];
  const cases: [string, { from: number; to?: number; insert?: string }, [number, number][]][] = [
    ["an insertion before moves both", { from: 0, insert: "今天" }, [[3, 5], [12, 16]]],
    ["an insertion between moves the later one", { from: 5, insert: "，" }, [[1, 3], [11, 15]]],
    ["typing at a flag's end does not stretch it", { from: 3, insert: "了" }, [[1, 3], [11, 15]]],
    ["deleting a flag's whole text drops it", { from: 1, to: 3 }, [[8, 12]]],
    ["deleting part of a flag keeps the rest", { from: 10, to: 12 }, [[1, 3], [10, 12]]],
  ];
  it.each(cases)("%s", (_name, change, expected) => {
    const s = stateWith(doc, both).update({ changes: change }).state;
    expect(flagsIn(s).map((f) => [f.from, f.to])).toEqual(expected);
  });

  it("a flag beyond the text it arrives for is not drawn", () => {
    expect(flagsIn(stateWith("短", [flag(0, "短"), flag(3, "长文")]))).toHaveLength(1);
  });

  it("a click finds a flag with suggestions inside it or at its end, not one without", () => {
    const s = stateWith(doc, [flag(1, "做为"), flag(10, "再接再励", [])]);
    expect([0, 1, 2, 3, 4, 11].map((pos) => flagAt(s, pos)?.text ?? null)).toEqual([null, "做为", "做为", "做为", null, null]);
  });
});
