// @vitest-environment happy-dom
import { undo } from "@codemirror/commands";
import { EditorSelection, type Transaction } from "@codemirror/state";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { harness } from "../doc/harness";
import { node, snap } from "../doc/testdoc";
import { fullSave } from "../doc/fullSave";
import type { Closing } from "./text/unclosed";
import { WritingEditor } from "./WritingEditor";

function makeEditor(frozen = () => false) {
  const edits: Transaction[] = [];
  const refused = vi.fn();
  const closed: Closing[] = [];
  const editor = new WritingEditor(
    { edited: (tr) => void edits.push(tr), frozen, refused, closedBlock: (c) => void closed.push(c), extensions: () => [], vim: () => [], moved: () => {}, leaving: () => {} },
    { nodeMap: () => new Map(), docFolder: () => null, assetUrl: (p) => p },
  );
  return { editor, edits, refused, closed };
}

const type = (e: WritingEditor, text: string, at = e.view.state.selection.main.head) =>
  e.view.dispatch({ changes: { from: at, insert: text }, selection: EditorSelection.cursor(at + text.length), userEvent: "input.type" });

describe("the writing editor", () => {
  it("a node reopened with the same text gets back its selection and undo history", () => {
    const { editor } = makeEditor();
    editor.open("A", "Walls.", "end", "Alpha");
    type(editor, " Doors.");
    editor.leave();
    editor.open("B", "Other.", "start", "Beta");
    expect(editor.text()).toBe("Other.");
    editor.open("A", "Walls. Doors.", "keep", "Alpha");
    expect(editor.view.state.selection.main.head).toBe(13);
    expect(editor.view.state.doc.toString()).toBe("Walls. Doors.");
    // A position given when opening wins over the saved cursor.
    editor.leave();
    editor.open("A", "Walls. Doors.", 3, "Alpha");
    expect(editor.view.state.selection.main.head).toBe(3);
  });

  it("a node whose text changed meanwhile starts fresh, cursor clamped", () => {
    const { editor } = makeEditor();
    editor.open("A", "Walls.", "end", null);
    editor.leave();
    editor.open("A", "Changed elsewhere.", 999, null);
    expect(editor.view.state.selection.main.head).toBe("Changed elsewhere.".length);
  });

  it("the writer's edits are unsent and reported; the program's replacement is neither", () => {
    const { editor, edits } = makeEditor();
    editor.open("A", "Walls.", "end", null);
    editor.replaceText("From disk, longer.");
    expect(editor.hasUnsent()).toBe(false);
    expect(edits).toHaveLength(0);
    expect(editor.view.state.selection.main.head).toBe(6);
    type(editor, "!");
    expect(editor.hasUnsent()).toBe(true);
    expect(edits).toHaveLength(1);
    editor.markSent();
    expect(editor.hasUnsent()).toBe(false);
  });

  it("refuses the writer's changes while a transition runs", async () => {
    let frozen = false;
    const { editor, refused } = makeEditor(() => frozen);
    editor.open("A", "Walls.", "end", null);
    frozen = true;
    type(editor, "lost?");
    expect(editor.text()).toBe("Walls.");
    await Promise.resolve();
    expect(refused).toHaveBeenCalledOnce();
  });

  it.each([
    ["a heading line under the cursor", "Text.\n## Par", true],
    ["a bare heading mark", "Text.\n##", true],
    ["an unclosed code fence", "Text.\n\n```js\nlet a = 1;\n\nmore", true],
    ["an unclosed comment", "Text.\n<!-- a note\n\nmore", true],
    ["an unclosed raw block", "<pre>\nx\n\ny", true],
    ["a closed fence", "```\n# not a heading\n```\nafter", false],
    ["plain prose", "Text.\n\nMore text.", false],
    ["a hashtag", "Text.\n#walls", false],
  ])("holds the timed send back for %s: %s", (_name, text, held) => {
    const { editor } = makeEditor();
    editor.open("A", text, "end", null);
    expect(editor.holdsSend()).toBe(held);
  });
});

describe("an unclosed fence holds the body back until it is closed", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("waits through every postponement, then sends once the fence closes", async () => {
    const h = harness({ node_set_body: () => ({ structureChanged: false, newIds: [] }) });
    h.session.install(snap(1, 1, [node("A", { body: "Intro.\n" }), node("B", { body: "Next.\n" })]));
    const { editor } = makeEditor();
    h.session.attachEditor(editor);
    editor.open("A", "Intro.\n", "end", null);
    type(editor, "\n```\ncode");
    h.session.noteEdit();
    await vi.advanceTimersByTimeAsync(3 * 1200);
    expect(h.called("node_set_body")).toHaveLength(0);
    type(editor, "\n```\n");
    await vi.advanceTimersByTimeAsync(1200);
    expect(h.called("node_set_body").map((c) => c.args)).toEqual([{ id: "A", body: "Intro.\n\n```\ncode\n```\n", epoch: 1, base: 1 }]);
  });

  it("leaving the node sends the text as it stands", async () => {
    const h = harness({ node_set_body: () => ({ structureChanged: false, newIds: [] }) });
    h.session.install(snap(1, 1, [node("A", { body: "Intro.\n" })]));
    const { editor } = makeEditor();
    h.session.attachEditor(editor);
    editor.open("A", "Intro.\n", "end", null);
    type(editor, "```\nopen");
    h.session.noteEdit();
    await h.session.sendBody();
    expect(h.called("node_set_body").map((c) => (c.args as { body: string }).body)).toEqual(["Intro.\n```\nopen"]);
  });
});

describe("a block left open is closed before the text leaves", () => {
  it("closes at the end, keeps the cursor, says so, and undo takes it back", () => {
    const { editor, edits, closed } = makeEditor();
    editor.open("A", "Intro.\n\n```js\nlet a = 1", "end", null);
    type(editor, ";");
    editor.markSent();
    editor.closeOpenBlock();
    expect(editor.text()).toBe("Intro.\n\n```js\nlet a = 1;\n```\n");
    expect(editor.view.state.selection.main.head).toBe(24);
    expect(editor.hasUnsent()).toBe(true);
    expect(edits).toHaveLength(1);
    expect(closed.map((c) => c.block)).toEqual(["fence"]);
    // The close is an undo step of its own, not merged into the typing before it.
    expect(undo(editor.view)).toBe(true);
    expect(editor.text()).toBe("Intro.\n\n```js\nlet a = 1;");
  });

  it("leaves closed text, and a closed editor, alone", () => {
    const { editor, closed } = makeEditor();
    editor.open("A", "```\nx\n```\n", "end", null);
    editor.closeOpenBlock();
    editor.close();
    editor.closeOpenBlock();
    expect(closed).toEqual([]);
    expect(editor.hasUnsent()).toBe(false);
  });

  it("a full save sends the closed text", async () => {
    const h = harness({ node_set_body: () => ({ structureChanged: false, newIds: [] }), doc_save: () => null });
    h.session.install(snap(1, 1, [node("A", { body: "Intro.\n" })]));
    const { editor } = makeEditor();
    h.session.attachEditor(editor);
    editor.open("A", "Intro.\n", "end", null);
    type(editor, "<!-- a note");
    await fullSave(h.session);
    expect(h.called("node_set_body").map((c) => (c.args as { body: string }).body)).toEqual(["Intro.\n<!-- a note -->"]);
    expect(h.called("doc_save")).toHaveLength(1);
  });
});
