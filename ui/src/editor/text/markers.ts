// Toggling an inline marker ("**", "*", "~~") around the selection, paragraph
// by paragraph: unwrap when every paragraph already carries the marker, else
// wrap the paragraphs that lack it.
import { mapPos, type Change, type TextEdit } from "./change";

export type Marker = "**" | "*" | "~~";

type Action = "wrap" | "unwrap-inside" | "unwrap-outside";

interface Paragraph {
  readonly from: number;
  readonly to: number;
  readonly action: Action;
}

// A line break, optional spaces, a line break.
const PARAGRAPH_BREAK = /\n *\n/g;

/** The trimmed, non-empty paragraphs of text[from, to). Trimming is String.prototype.trim's. */
export function selectedParagraphs(text: string, from: number, to: number): { from: number; to: number }[] {
  const selected = text.slice(from, to);
  const out: { from: number; to: number }[] = [];
  let start = 0;
  const push = (end: number) => {
    const piece = selected.slice(start, end);
    const lead = piece.length - piece.trimStart().length;
    const trail = piece.length - piece.trimEnd().length;
    if (lead < piece.length) out.push({ from: from + start + lead, to: from + end - trail });
  };
  for (const m of selected.matchAll(PARAGRAPH_BREAK)) {
    push(m.index);
    start = m.index + m[0].length;
  }
  push(selected.length);
  return out;
}

export function toggleMarker(text: string, from: number, to: number, marker: Marker): TextEdit {
  const lo = Math.min(from, to);
  const hi = Math.max(from, to);
  const m = marker.length;
  const paragraphs = selectedParagraphs(text, lo, hi).map((p) => ({ ...p, action: decide(text, p, marker) }));
  const first = paragraphs[0];
  const last = paragraphs[paragraphs.length - 1];
  if (!first || !last) {
    // Nothing to wrap: the markers go at the cursor (the selection's end), cursor between them.
    return { changes: [{ from: hi, to: hi, insert: marker + marker }], anchor: hi + m, head: hi + m };
  }
  if (paragraphs.every((p) => p.action !== "wrap")) {
    const changes = paragraphs.flatMap((p) => unwrap(p, m));
    const start = first.action === "unwrap-inside" ? first.from + m : first.from;
    const end = last.action === "unwrap-inside" ? last.to - m : last.to;
    return { changes, anchor: mapPos(changes, start, 1), head: mapPos(changes, end, -1) };
  }
  const changes = paragraphs
    .filter((p) => p.action === "wrap")
    .flatMap((p): Change[] => [
      { from: p.from, to: p.from, insert: marker },
      { from: p.to, to: p.to, insert: marker },
    ]);
  // One paragraph: select its text inside the new markers; several: the whole span with markers.
  const inner = paragraphs.length === 1;
  return {
    changes,
    anchor: mapPos(changes, first.from, inner ? 1 : -1),
    head: mapPos(changes, last.to, inner ? -1 : 1),
  };
}

function unwrap(p: Paragraph, m: number): Change[] {
  switch (p.action) {
    case "unwrap-inside":
      return [
        { from: p.from, to: p.from + m, insert: "" },
        { from: p.to - m, to: p.to, insert: "" },
      ];
    case "unwrap-outside":
      return [
        { from: p.from - m, to: p.from, insert: "" },
        { from: p.to, to: p.to + m, insert: "" },
      ];
    case "wrap":
      return [];
  }
}

function decide(text: string, p: { from: number; to: number }, marker: Marker): Action {
  const m = marker.length;
  // For "*", an edge whose run of stars has even length holds only "**" halves.
  if (marker === "*" && !(oddStarRun(text, p.from) && oddStarRun(text, p.to))) return "wrap";
  if (p.to - p.from >= 2 * m && text.startsWith(marker, p.from) && text.startsWith(marker, p.to - m)) {
    return "unwrap-inside";
  }
  if (p.from >= m && text.startsWith(marker, p.from - m) && text.startsWith(marker, p.to)) return "unwrap-outside";
  return "wrap";
}

/** Whether the run of "*" touching position pos (on either side) has odd length. */
function oddStarRun(text: string, pos: number): boolean {
  let a = pos;
  let b = pos;
  while (a > 0 && text.charCodeAt(a - 1) === 0x2a) a--;
  while (b < text.length && text.charCodeAt(b) === 0x2a) b++;
  return (b - a) % 2 === 1;
}
