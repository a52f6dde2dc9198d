// Moving the cursor line by line over a table or diagram drawn in place of
// its source would skip the source entirely; a move that jumps from the line
// next to such a block to the line on its other side lands inside instead,
// which shows the source for editing.
import { EditorSelection, EditorState } from "@codemirror/state";
import type { Extension, StateField, Transaction, TransactionSpec } from "@codemirror/state";
import type { DecorationSet } from "@codemirror/view";

/** Whole-line ranges drawn over by a block widget. */
export function replacedBlocks(decorations: DecorationSet): { from: number; to: number }[] {
  const found: { from: number; to: number }[] = [];
  decorations.between(0, 1e9, (from, to, d) => {
    if (from < to && d.point && (d.spec as { block?: boolean }).block) found.push({ from, to });
  });
  return found;
}

/** The cursor position a line move over one of `blocks` should take, or null to leave the move alone. */
export function entryPoint(tr: Transaction, blocks: readonly { from: number; to: number }[]): number | null {
  if (tr.docChanged || !tr.selection || tr.isUserEvent("select.pointer")) return null;
  const before = tr.startState.selection;
  const after = tr.selection;
  if (before.ranges.length !== 1 || after.ranges.length !== 1 || !before.main.empty || !after.main.empty) return null;
  const doc = tr.startState.doc;
  const from = doc.lineAt(before.main.head);
  const to = doc.lineAt(after.main.head);
  for (const b of blocks) {
    if (from.to + 1 === b.from && to.from === b.to + 1) return b.from;
    if (from.from === b.to + 1 && to.to + 1 === b.from) return doc.lineAt(b.to).from;
  }
  return null;
}

export function blockEntry(field: StateField<{ readonly decorations: DecorationSet }>): Extension {
  return EditorState.transactionFilter.of((tr): Transaction | readonly (Transaction | TransactionSpec)[] => {
    if (!tr.selection || tr.docChanged) return tr;
    const at = entryPoint(tr, replacedBlocks(tr.startState.field(field).decorations));
    return at === null ? tr : [tr, { selection: EditorSelection.cursor(at), sequential: true }];
  });
}
