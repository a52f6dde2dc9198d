// @vitest-environment happy-dom
import { EditorSelection, StateEffect } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { harness } from "../doc/harness";
import { node, snap } from "../doc/testdoc";
import { onInject, type Injection } from "./dictation";
import { pasteSource } from "./ledger";
import type { WritingEditor } from "./WritingEditor";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const doc = (rev = 1) => snap(3, rev, [node("A", { title: "Alpha", body: "Walls." })]);
const inject = (over: Partial<Injection> = {}): Injection => ({ kind: "idea", target: "cursor", text: "spoken", ticket: "", ...over });

function setup(writing: boolean, handlers: Parameters<typeof harness>[0] = {}) {
  const h = harness({
    doc_capture: () => ({ snapshot: doc(2), focus: "A" }),
    inject_ack: () => true,
    doc_save: () => null,
    node_set_body: () => ({ structureChanged: false, newIds: [] }),
    ...handlers,
  });
  h.session.install(doc());
  const view = new EditorView({ doc: "Walls.", selection: EditorSelection.cursor(6) });
  const editor = { view, nodeId: () => (writing ? "A" : null) } as unknown as WritingEditor;
  const held: { text: string; ms: number; holds: boolean }[] = [];
  const host = { session: h.session, editor, writing: () => writing, notice: (text: string, ms: number, holds: boolean) => void held.push({ text, ms, holds }) };
  return { ...h, view, host, held };
}

describe("dictated text", () => {
  it("lands at the cursor in write mode, cursor after it", async () => {
    const h = setup(true);
    await onInject(h.host, inject({ text: " More." }));
    expect(h.view.state.doc.toString()).toBe("Walls. More.");
    expect(h.view.state.selection.main.head).toBe(12);
    expect(h.called("doc_capture")).toHaveLength(0);
  });

  it.each([
    ["idea", "idea"],
    ["question", "question"],
  ] as const)("in structure mode it is captured into the inbox as %s", async (kind, want) => {
    const h = setup(false);
    await onInject(h.host, inject({ kind, ticket: "T1" }));
    expect(h.called("doc_capture")[0]?.args).toEqual({ text: "spoken", kind: want, epoch: 3, base: 1 });
    expect(h.called("inject_ack")[0]?.args).toEqual({ ticket: "T1", ok: true });
    expect(h.called("inject_done")[0]?.args).toEqual({ ticket: "T1" });
    expect(h.session.index?.snapshot.rev).toBe(2);
    expect(h.view.state.doc.toString()).toBe("Walls.");
  });

  it("with a ticket, placed text is saved and reported done", async () => {
    const h = setup(true);
    await onInject(h.host, inject({ ticket: "T2" }));
    expect(h.called("doc_save")[0]?.args).toEqual({ epoch: 3 });
    expect(h.called("inject_done")[0]?.args).toEqual({ ticket: "T2" });
  });

  it("empty text is refused", async () => {
    const h = setup(true);
    await onInject(h.host, inject({ text: "", ticket: "T3" }));
    expect(h.called("inject_ack")[0]?.args).toEqual({ ticket: "T3", ok: false });
    expect(h.view.state.doc.toString()).toBe("Walls.");
  });

  it.each([
    ["answers no", () => false],
    ["fails", () => Promise.reject(new Error("gone"))],
  ])("stops when the acknowledgement %s", async (_name, ack) => {
    const h = setup(true, { inject_ack: ack });
    await onInject(h.host, inject({ ticket: "T4" }));
    expect(h.view.state.doc.toString()).toBe("Walls.");
    expect(h.called("doc_capture")).toHaveLength(0);
  });

  it("a failed capture keeps the words on screen for the writer", async () => {
    const h = setup(false, { doc_capture: () => Promise.reject(new Error("disk full")) });
    await onInject(h.host, inject({ text: "keep me" }));
    expect(h.held).toEqual([{ text: expect.stringContaining("keep me"), ms: 20000, holds: true }]);
  });

  it("a transition that outlasts the wait strands untracked text", async () => {
    const h = setup(true);
    let release = () => {};
    void h.session.queue.run(() => new Promise<void>((r) => (release = r)));
    const run = onInject(h.host, inject({ text: "late words" }));
    await vi.advanceTimersByTimeAsync(4000);
    await run;
    expect(h.held[0]).toMatchObject({ text: expect.stringContaining("late words"), holds: true });
    expect(h.view.state.doc.toString()).toBe("Walls.");
    release();
  });

  it.each([
    [undefined, "dictated-self"],
    ["pasted_external", "pasted-external"],
  ])("the source %s is journalled as %s", async (source, want) => {
    const h = setup(true);
    const sources: (string | undefined)[] = [];
    const listener = EditorView.updateListener.of((u) => u.transactions.forEach((tr) => sources.push(tr.annotation(pasteSource))));
    h.view.dispatch({ effects: StateEffect.appendConfig.of(listener) });
    await onInject(h.host, inject(source === undefined ? {} : { source }));
    expect(sources.filter(Boolean)).toEqual([want]);
  });
});
