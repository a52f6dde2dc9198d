// Extracting the selection (or the paragraph at the cursor) into a new child
// section at the end of the body. All trimming is String.prototype.trim's,
// so Unicode white space such as U+3000 counts, as it does elsewhere here.
import { paragraphBounds } from "./focus";

export interface Source {
  readonly from: number;
  readonly to: number;
  readonly text: string;
}

/** The selection, or with an empty selection the paragraph around the cursor (maybe blank: the caller refuses). */
export function extractSource(text: string, from: number, to: number): Source {
  const span = from === to ? paragraphBounds(text, from) : { from: Math.min(from, to), to: Math.max(from, to) };
  return { ...span, text: text.slice(span.from, span.to) };
}

/** The new heading's level: the last child's, else one below the node. Above 6 the caller refuses. */
export function extractLevel(nodeLevel: number, lastChildLevel: number | null): number {
  return lastChildLevel ?? nodeLevel + 1;
}

/** The body after the extract: the text without the source, then the new heading and the source. */
export function extractText(text: string, source: { from: number; to: number }, level: number, title: string): string {
  const before = text.slice(0, source.from).trimEnd();
  const after = text.slice(source.to).trimStart();
  const rest = (before && after ? `${before}\n\n${after}` : before + after).trimEnd();
  const section = `${"#".repeat(level)} ${title.trim()}\n\n${text.slice(source.from, source.to).trim()}\n`;
  return rest ? `${rest}\n\n${section}` : section;
}
