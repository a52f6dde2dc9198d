// The counts the page shows, read by the top bar, the outline and the
// progress line. The editor announces each change of its text through
// `typingPulse`; only the readers of the live counts redraw on it, never the
// outline's rows, whose counts change with installed snapshots alone.
import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { ROOT_ID } from "../doc/snapshot";
import { Store } from "../shell/store";
import type { Shell } from "../shell/controller";
import { countWords } from "./count";
import { liveCounts, Tallies, type Tally } from "./tally";

/** Bumped on every change of the editor's text. */
export const typed = new Store(0);

export function typingPulse(): Extension {
  return EditorView.updateListener.of((u) => {
    if (u.docChanged) typed.set(typed.get() + 1);
  });
}

const tallies = new Tallies();
let lastText: { title: string; body: string; count: number } | null = null;

export function tallyOf(shell: Shell): Tally | null {
  const index = shell.session.index;
  return index ? tallies.of(index) : null;
}

/** The open section's count (its title and the editor's text) and the main line's, as typed. */
export function writingCounts(shell: Shell): { section: number; mainLine: number } | null {
  const index = shell.session.index;
  const editor = shell.session.editor;
  const open = editor.nodeId();
  if (!index || open === null) return null;
  const tally = tallies.of(index);
  const node = index.byId.get(open);
  const title = open === ROOT_ID ? "" : (editor.titleDraft() ?? node?.title ?? "");
  const body = editor.text();
  if (!lastText || lastText.title !== title || lastText.body !== body)
    lastText = { title, body, count: countWords(title) + countWords(body) };
  return liveCounts(tally, open, lastText.count);
}
