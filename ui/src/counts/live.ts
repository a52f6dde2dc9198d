// The counts the page shows, read by the top bar, the outline and the
// progress line. The editor announces each change of its text through
// `typingPulse`; only the readers of the live counts redraw on it, never the
// outline's rows, whose counts change with installed snapshots alone.
import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { DocIndex } from "../doc/snapshot";
import { Store } from "../state/store";
import type { Shell } from "../frame/controller";
import { LineTally } from "./lines";
import { liveCounts, Tallies, type Tally } from "./tally";

/** Bumped on every change of the editor's text. */
export const typed = new Store(0);

/** The open section's text, counted line by line as it is typed. */
const bodyCount = new LineTally();

export function typingPulse(): Extension {
  return EditorView.updateListener.of((u) => {
    if (!u.docChanged) return;
    bodyCount.update(u.startState.doc, u.state.doc, u.changes);
    typed.set(typed.get() + 1);
  });
}

/** Bumped when a document's counts are all made: readers then draw them. */
export const tallied = new Store(0);

const tallies = new Tallies();
const SLICE_MS = 8;
let warming: DocIndex | null = null;

/**
 * Whether the index's counts can be had now. A large install (a book just
 * opened) is counted in slices between frames, so its outline shows at once
 * and its counts a moment later.
 */
function countable(index: DocIndex): boolean {
  if (warming === index || index.snapshot.outlineOnly) return false;
  if (tallies.warm(index, SLICE_MS)) return true;
  warming = index;
  const slice = () => {
    if (warming !== index) return;
    if (!tallies.warm(index, SLICE_MS)) return void setTimeout(slice, 0);
    warming = null;
    tallied.set(tallied.get() + 1);
  };
  setTimeout(slice, 0);
  return false;
}

/** The document's counts, or null while they are still being made. */
export function tallyOf(shell: Shell): Tally | null {
  const index = shell.session.index;
  return index && countable(index) ? tallies.of(index) : null;
}

/** The open section's count (the editor's text; a title is not counted) and the main line's, as typed. */
export function writingCounts(shell: Shell): { section: number; mainLine: number } | null {
  const index = shell.session.index;
  const editor = shell.session.editor;
  const open = editor.nodeId();
  if (!index || open === null || !countable(index)) return null;
  return liveCounts(tallies.of(index), open, bodyCount.total(editor.doc()));
}
