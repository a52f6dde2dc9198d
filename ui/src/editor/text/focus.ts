// The paragraph and the sentence around the cursor, for the focus view. Both
// scan outward from the cursor only as far as the nearest boundaries, so a
// huge body costs no more than the paragraph (or line) the cursor is in.
import { isBlankRange } from "./space";

export interface Span {
  readonly from: number;
  readonly to: number;
}

const codes = (chars: string) => new Set([...chars].map((c) => c.charCodeAt(0)));
const TERMINATORS = codes("。！？!?；;…");
const CLOSERS = codes("”\"』」)）");

function lineStart(text: string, pos: number): number {
  return pos === 0 ? 0 : text.lastIndexOf("\n", pos - 1) + 1;
}

function lineEnd(text: string, pos: number): number {
  const i = text.indexOf("\n", pos);
  return i < 0 ? text.length : i;
}

const clamp = (text: string, pos: number) => Math.max(0, Math.min(pos, text.length));

/**
 * The block of non-blank lines around pos, without its final line break; an
 * empty span at pos when pos is on a blank line (only white space).
 */
export function paragraphBounds(text: string, pos: number): Span {
  pos = clamp(text, pos);
  let from = lineStart(text, pos);
  let to = lineEnd(text, pos);
  if (isBlankRange(text, from, to)) return { from: pos, to: pos };
  while (from > 0) {
    const prev = lineStart(text, from - 1);
    if (isBlankRange(text, prev, from - 1)) break;
    from = prev;
  }
  while (to < text.length) {
    const next = lineEnd(text, to + 1);
    if (isBlankRange(text, to + 1, next)) break;
    to = next;
  }
  return { from, to };
}

/**
 * The sentence around pos. A sentence ends after a run of terminators and
 * the closing quotes or brackets right after it, or at a line break, so it
 * never leaves the cursor's line. A cursor exactly at a sentence end belongs
 * to the sentence it ends (the one just typed).
 */
export function sentenceBounds(text: string, pos: number): Span {
  pos = clamp(text, pos);
  const ls = lineStart(text, pos);
  const le = lineEnd(text, pos);
  if (isBlankRange(text, ls, le)) return { from: pos, to: pos };
  let from = boundaryBefore(text, ls, le, pos);
  for (;;) {
    const to = sentenceEnd(text, from, le);
    if (pos <= to || to >= le) return { from, to };
    from = to;
  }
}

function sentenceEnd(text: string, from: number, le: number): number {
  let i = from;
  while (i < le && !TERMINATORS.has(text.charCodeAt(i))) i++;
  while (i < le && TERMINATORS.has(text.charCodeAt(i))) i++;
  while (i < le && CLOSERS.has(text.charCodeAt(i))) i++;
  return i;
}

const endsSentence = (c: number) => TERMINATORS.has(c) || CLOSERS.has(c);

// A sentence boundary strictly before pos, or the line start. The maximal
// run of terminators and closers around any terminator always ends a
// sentence, whatever the segmentation before it.
function boundaryBefore(text: string, ls: number, le: number, pos: number): number {
  let i = pos - 1;
  for (;;) {
    while (i >= ls && !TERMINATORS.has(text.charCodeAt(i))) i--;
    if (i < ls) return ls;
    let end = i;
    while (end < le && endsSentence(text.charCodeAt(end))) end++;
    if (end < pos) return end;
    while (i >= ls && endsSentence(text.charCodeAt(i))) i--;
  }
}

