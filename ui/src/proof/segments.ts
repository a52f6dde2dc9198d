// Cutting a body into the prose worth checking: code, addresses, markup and
// TK(…) placeholders are left out, and what lies between them is sent with
// its offset, so every flag points back into the text it came from.
import { markdownLanguage } from "@codemirror/lang-markdown";

export interface Segment {
  readonly from: number;
  readonly text: string;
}

interface Range {
  from: number;
  to: number;
}

// Syntax that is not prose: its words are names, addresses or markup.
const SKIPPED = new Set([
  "FencedCode", "CodeBlock", "CodeText", "CodeInfo", "InlineCode", "URL", "Autolink",
  "HTMLBlock", "HTMLTag", "Comment", "CommentBlock", "ProcessingInstruction",
  "ProcessingInstructionBlock", "LinkTitle", "Entity",
]);
const PLACEHOLDER = /TK\([^)\n]*\)/g;

/** The ranges to leave out, from the same Markdown parser the editor uses. */
function skippedRanges(text: string): Range[] {
  const out: Range[] = [];
  markdownLanguage.parser.parse(text).iterate({
    enter: (node) => {
      if (!SKIPPED.has(node.name)) return;
      out.push({ from: node.from, to: node.to });
      // Nothing inside a skipped range needs looking at.
      return false;
    },
  });
  for (const m of text.matchAll(PLACEHOLDER)) out.push({ from: m.index, to: m.index + m[0].length });
  return out;
}

/** Sorted by start, overlapping or touching ranges merged. */
export function mergeRanges(ranges: readonly Range[]): Range[] {
  const sorted = [...ranges].sort((a, b) => a.from - b.from);
  const out: Range[] = [];
  for (const r of sorted) {
    const last = out.at(-1);
    if (last && r.from <= last.to) last.to = Math.max(last.to, r.to);
    else out.push({ from: r.from, to: r.to });
  }
  return out;
}

function keep(text: string): boolean {
  return text.length >= 2 && text.trim() !== "";
}

export function segmentText(text: string): Segment[] {
  const out: Segment[] = [];
  let at = 0;
  const gap = (from: number, to: number) => {
    const piece = text.slice(from, to);
    if (keep(piece)) out.push({ from, text: piece });
  };
  for (const r of mergeRanges(skippedRanges(text))) {
    gap(at, r.from);
    at = Math.max(at, r.to);
  }
  gap(at, text.length);
  return out;
}
