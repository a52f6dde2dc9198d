// Applying corrections: only to text that still reads as it did when it was
// checked, all in one editor transaction, which the source ledger records as
// one "correct" event naming the batch and each replacement.
import type { EditorView } from "@codemirror/view";
import { correction } from "../editor/ledger";
import { byOf, type Flag } from "./flags";

export interface Pair {
  readonly flag: Flag;
  readonly replacement: string;
}

/** The pairs whose flag still matches the text, in text order; overlapping ones after the first are left out. */
export function applicable(text: string, pairs: readonly Pair[]): Pair[] {
  const fits = pairs.filter(({ flag }) => flag.to <= text.length && text.slice(flag.from, flag.to) === flag.text);
  const sorted = [...fits].sort((a, b) => a.flag.from - b.flag.from || a.flag.to - b.flag.to);
  const out: Pair[] = [];
  for (const p of sorted) {
    const last = out.at(-1);
    if (!last || p.flag.from >= last.flag.to) out.push(p);
  }
  return out;
}

/** Applies what still fits and answers the flags applied. */
export function applyCorrections(view: EditorView, pairs: readonly Pair[], batch: string): Flag[] {
  const chosen = applicable(view.state.doc.toString(), pairs);
  if (chosen.length === 0) return [];
  view.dispatch({
    changes: chosen.map(({ flag, replacement }) => ({ from: flag.from, to: flag.to, insert: replacement })),
    annotations: correction.of({
      batch,
      entries: chosen.map(({ flag, replacement }) => ({ from: flag.text, to: replacement, by: byOf(flag) })),
    }),
    userEvent: "input.correct",
  });
  return chosen.map((p) => p.flag);
}
