// Test support: applies an edit through the editor component's own state so
// a test fails when the changes would not dispatch as given.
import { EditorState } from "@codemirror/state";
import type { Change, TextEdit } from "./change";

export interface Applied {
  readonly text: string;
  readonly selected: string;
  readonly anchor: number;
  readonly head: number;
}

export function assertDispatchable(changes: readonly Change[]): void {
  for (let i = 0; i < changes.length; i++) {
    const c = changes[i]!;
    if (c.from > c.to) throw new Error(`change ${i} runs backwards`);
    const prev = changes[i - 1];
    if (prev && prev.to > c.from) throw new Error(`change ${i} overlaps or precedes the one before`);
  }
}

export function applyEdit(text: string, edit: TextEdit): Applied {
  assertDispatchable(edit.changes);
  const tr = EditorState.create({ doc: text }).update({
    changes: [...edit.changes],
    selection: { anchor: edit.anchor, head: edit.head },
  });
  const doc = tr.state.doc.toString();
  const { anchor, head } = tr.state.selection.main;
  return { text: doc, selected: doc.slice(Math.min(anchor, head), Math.max(anchor, head)), anchor, head };
}
