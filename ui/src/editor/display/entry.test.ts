import { EditorSelection } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { blockField } from "./blocks";
import { blockEntry, entryPoint, replacedBlocks } from "./entry";
import { mdState } from "./testkit";

const host = { nodeMap: () => new Map(), docFolder: () => null, assetUrl: (p: string) => p };
const DOC = "above\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nbelow";
//          line 1, 2 blank, 3-5 table, 6 blank, 7

describe("moving over a drawn table", () => {
  const field = blockField(host);
  const start = (line: number) => {
    const s = mdState(DOC, { anchor: 0 }, [field, blockEntry(field)]);
    return s.update({ selection: { anchor: s.doc.line(line).from } }).state;
  };
  const move = (fromLine: number, toLine: number, userEvent = "select") => {
    const s = start(fromLine);
    const after = s.update({ selection: EditorSelection.cursor(s.doc.line(toLine).from), userEvent }).state;
    return after.doc.lineAt(after.selection.main.head).number;
  };

  it("finds the table as a replaced range of whole lines", () => {
    const s = start(1);
    expect(replacedBlocks(s.field(field).decorations)).toEqual([{ from: s.doc.line(3).from, to: s.doc.line(5).to }]);
  });

  it.each([
    ["down into the first line", 2, 6, 3],
    ["up into the last line", 6, 2, 5],
    ["a move that does not jump the table", 1, 2, 2],
    ["a longer jump", 1, 7, 7],
  ])("%s", (_, from, to, want) => {
    expect(move(from, to)).toBe(want);
  });

  it("leaves clicks alone", () => {
    expect(move(2, 6, "select.pointer")).toBe(6);
  });

  it("leaves a growing selection alone", () => {
    const s = start(2);
    const tr = s.update({ selection: EditorSelection.range(s.doc.line(2).from, s.doc.line(6).from) });
    expect(entryPoint(tr, replacedBlocks(s.field(field).decorations))).toBeNull();
  });
});
