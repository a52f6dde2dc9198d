import { EditorState, Transaction, type TransactionSpec } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { ledgerEvent, pasteSource, programmatic } from "./ledger";
import { minimalChange } from "./actions";

const state = EditorState.create({ doc: "Walls keep things in." });
const tr = (spec: TransactionSpec) => state.update(spec);

describe("source ledger events", () => {
  const insert = { changes: { from: 5, insert: " old" } };
  it.each<[string, TransactionSpec, boolean, { ev: string; src?: string } | null]>([
    ["typed text", { ...insert, userEvent: "input.type" }, false, { ev: "input", src: "typed-self" }],
    ["a paste with its source", { ...insert, userEvent: "input.paste", annotations: pasteSource.of("pasted-ai") }, false, { ev: "paste", src: "pasted-ai" }],
    ["a deletion", { changes: { from: 0, to: 6 }, userEvent: "delete.backward" }, false, { ev: "delete" }],
    ["text undo", { ...insert, userEvent: "undo" }, false, { ev: "undo" }],
    ["text redo", { ...insert, userEvent: "redo" }, false, { ev: "redo" }],
    ["a moved line", { ...insert, userEvent: "move.line" }, false, { ev: "move" }],
    ["another user event keeps its name", { ...insert, userEvent: "input.format" }, false, { ev: "input", src: "typed-self" }],
    ["an unnamed change", insert, false, { ev: "edit" }],
    ["an odd event name", { ...insert, userEvent: "transpose" }, false, { ev: "transpose" }],
    ["a vim deletion counts as typing", { changes: { from: 0, to: 1 }, userEvent: "delete" }, true, { ev: "input", src: "typed-self" }],
    ["vim's undo stays undo", { ...insert, userEvent: "undo" }, true, { ev: "undo" }],
    ["the program's own change is not recorded", { ...insert, annotations: [programmatic.of(true), Transaction.addToHistory.of(false)] }, false, null],
    ["a selection move is not a change", { selection: { anchor: 3 } }, false, null],
  ])("%s", (_name, spec, vim, want) => {
    const event = ledgerEvent(tr(spec), "N1", vim, 42);
    if (want === null) return expect(event).toBeNull();
    expect(event).toMatchObject({ ...want, ts: 42, node: "N1" });
    expect(event && "src" in event).toBe(want.src !== undefined);
  });

  it("lists changes in the old text's positions and the selection after them", () => {
    const event = ledgerEvent(tr({ changes: [{ from: 0, to: 5, insert: "Doors" }, { from: 20, insert: "!" }], selection: { anchor: 21 }, userEvent: "input" }), "N", false, 1);
    expect(event).toEqual({
      ev: "input", ts: 1, node: "N", src: "typed-self",
      changes: [{ from: 0, to: 5, insert: "Doors" }, { from: 20, to: 20, insert: "!" }],
      sel: { anchor: 21, head: 21 },
    });
  });
});

describe("minimal change", () => {
  it.each([
    ["abc", "abc", { from: 3, to: 3, insert: "" }],
    ["one two", "one\n\n# T\n\ntwo", { from: 3, to: 4, insert: "\n\n# T\n\n" }],
    ["aaa", "aaaa", { from: 3, to: 3, insert: "a" }],
    ["para.\n\nmore", "para.", { from: 5, to: 11, insert: "" }],
    ["", "x", { from: 0, to: 0, insert: "x" }],
  ])("%j → %j", (old, text, want) => {
    const c = minimalChange(old, text);
    expect(c).toEqual(want);
    expect(old.slice(0, c.from) + c.insert + old.slice(c.to)).toBe(text);
  });
});
