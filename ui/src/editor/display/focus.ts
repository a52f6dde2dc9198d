// Focus view: everything outside the paragraph (or the sentence) around the
// cursor is dimmed. Only the text near the cursor is read, never the whole
// body, and only the visible ranges are decorated.
import type { Range, Text } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import { paragraphBounds, sentenceBounds } from "../text/focus";
import type { FocusView } from "./options";
import type { Span } from "./touch";

const dim = Decoration.mark({ class: "cm-focus-dim" });
// The paragraph around the cursor is read through a window this wide on each
// side; a longer paragraph is one line the writer never sees whole anyway.
const WINDOW = 50_000;

const blank = (doc: Text, n: number) => doc.line(n).text.trim() === "";

/** The kept span for `mode` around `pos`. */
export function focusSpan(doc: Text, pos: number, mode: Exclude<FocusView, "off">): Span {
  // The block of non-blank lines around pos, found line by line.
  const at = doc.lineAt(pos).number;
  let top = at;
  let bottom = at;
  if (!blank(doc, at)) {
    while (top > 1 && !blank(doc, top - 1) && pos - doc.line(top - 1).from <= WINDOW) top--;
    while (bottom < doc.lines && !blank(doc, bottom + 1) && doc.line(bottom + 1).to - pos <= WINDOW) bottom++;
  }
  const blockFrom = doc.line(top).from;
  const blockTo = doc.line(bottom).to;
  const from = Math.max(blockFrom, pos - WINDOW);
  const to = Math.min(blockTo, pos + WINDOW);
  const text = doc.sliceString(from, to);
  const local = mode === "para" ? paragraphBounds(text, pos - from) : sentenceBounds(text, pos - from);
  return {
    // A bound at the window's edge means the paragraph goes on beyond it.
    from: local.from === 0 && from > blockFrom ? blockFrom : from + local.from,
    to: local.to === text.length && to < blockTo ? blockTo : from + local.to,
  };
}

/** The parts of `ranges` outside `keep`. */
export function outside(ranges: readonly Span[], keep: Span): Span[] {
  const out: Span[] = [];
  for (const r of ranges) {
    if (r.from < Math.min(keep.from, r.to)) out.push({ from: r.from, to: Math.min(keep.from, r.to) });
    if (Math.max(keep.to, r.from) < r.to) out.push({ from: Math.max(keep.to, r.from), to: r.to });
  }
  return out;
}

export function focusDecorations(doc: Text, head: number, mode: FocusView, ranges: readonly Span[]): Range<Decoration>[] {
  if (mode === "off") return [];
  return outside(ranges, focusSpan(doc, head, mode)).map((s) => dim.range(s.from, s.to));
}
