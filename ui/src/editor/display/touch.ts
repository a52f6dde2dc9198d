// Which text counts as "touched": a construct is shown raw when it shares a
// line with any selection range (the cursor line included).
import { Facet, type EditorState } from "@codemirror/state";

/** Set in a read-only view: nothing there is being edited, so nothing counts as touched. */
export const drawAll = Facet.define<boolean, boolean>({ combine: (values) => values.some(Boolean) });

export interface Span {
  readonly from: number;
  readonly to: number;
}

/** The line spans covered by the selection ranges, whole lines each. */
export function activeLines(state: EditorState): Span[] {
  if (state.facet(drawAll)) return [];
  return state.selection.ranges.map((r) => ({
    from: state.doc.lineAt(r.from).from,
    to: state.doc.lineAt(r.to).to,
  }));
}

/** The selection ranges themselves, for the narrower span-level rule. */
export function selectionSpans(state: EditorState): Span[] {
  if (state.facet(drawAll)) return [];
  return state.selection.ranges.map((r) => ({ from: r.from, to: r.to }));
}

/** Whether [from, to] meets any span; touching ends count. */
export function touches(spans: readonly Span[], from: number, to: number): boolean {
  return spans.some((s) => s.from <= to && s.to >= from);
}
