// The source ledger: every change the writer makes to a body becomes one
// journal event saying where the text came from. The program's own changes
// (loading a node, a reload) carry the `programmatic` mark and are skipped.
import { Annotation, EditorSelection, Transaction } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import type { JournalEvent } from "../bridge/types";

export const programmatic = Annotation.define<boolean>();
/** The source of text the editor inserted for a paste, a drop or dictation. */
export const pasteSource = Annotation.define<string>();
/** A proofreading correction: its batch and, per replacement, the old text, the new one and who proposed it. */
export const correction = Annotation.define<{
  readonly batch: string;
  readonly entries: readonly { readonly from: string; readonly to: string; readonly by: "system" | "table" }[];
}>();

export interface LedgerChange {
  readonly from: number;
  readonly to: number;
  readonly insert: string;
}

export function changesOf(tr: Transaction): LedgerChange[] {
  const out: LedgerChange[] = [];
  tr.changes.iterChanges((from, to, _fromB, _toB, inserted) => out.push({ from, to, insert: inserted.toString() }));
  return out;
}

/** The event name and source of a user change; vim's commands all count as typing. */
export function classify(tr: Transaction, vim: boolean): { ev: string; src?: string } {
  const src = tr.annotation(pasteSource);
  if (src !== undefined) return { ev: "paste", src };
  if (tr.isUserEvent("undo")) return { ev: "undo" };
  if (tr.isUserEvent("redo")) return { ev: "redo" };
  if (vim || tr.isUserEvent("input")) return { ev: "input", src: "typed-self" };
  if (tr.isUserEvent("delete")) return { ev: "delete" };
  if (tr.isUserEvent("move")) return { ev: "move" };
  return { ev: tr.annotation(Transaction.userEvent) ?? "edit" };
}

export function ledgerEvent(tr: Transaction, node: string, vim: boolean, ts: number): JournalEvent | null {
  if (!tr.docChanged || tr.annotation(programmatic)) return null;
  const fix = tr.annotation(correction);
  if (fix !== undefined) return { ev: "correct", ts, node, batch: fix.batch, entries: fix.entries };
  const { ev, src } = classify(tr, vim);
  const sel = { anchor: tr.newSelection.main.anchor, head: tr.newSelection.main.head };
  return src === undefined
    ? { ev, ts, node, changes: changesOf(tr), sel }
    : { ev, ts, node, src, changes: changesOf(tr), sel };
}

/** The writer's own insertion, cursor after it: typed input, or a paste from `src` when given. */
export function insertText(view: EditorView, from: number, to: number, text: string, src?: string): void {
  view.dispatch({
    changes: { from, to, insert: text },
    selection: EditorSelection.cursor(from + text.length),
    ...(src === undefined ? { userEvent: "input" } : { annotations: pasteSource.of(src), userEvent: "input.paste" }),
    scrollIntoView: true,
  });
}
