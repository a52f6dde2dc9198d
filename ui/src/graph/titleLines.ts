// A box's title cut into at most three lines: Latin words stay whole, CJK
// breaks anywhere, and the lines are balanced so a box is not one long line
// over a stub.
import type { Measure } from "./measure";

export const TITLE_FONT = 13;
export const MAX_LINES = 3;
const ELLIPSIS = "…";
const BALANCE_MIN = 30;
const BALANCE_STEPS = 8;

const WORD_CHAR = /[A-Za-z0-9@#$%&'’._+\-]/;
const LATIN_END = /[A-Za-z0-9]$/;
const LATIN_START = /^[A-Za-z0-9]/;

export function tokenize(title: string): string[] {
  const out: string[] = [];
  let word = "";
  for (const ch of title) {
    if (WORD_CHAR.test(ch)) {
      word += ch;
      continue;
    }
    if (word) out.push(word);
    word = "";
    if (!/\s/.test(ch)) out.push(ch);
  }
  if (word) out.push(word);
  return out;
}

function join(line: string, token: string): string {
  if (line === "") return token;
  return LATIN_END.test(line) && LATIN_START.test(token) ? `${line} ${token}` : line + token;
}

interface Filled {
  readonly lines: string[];
  readonly overflow: boolean;
}

function fill(tokens: readonly string[], width: number, measure: Measure): Filled {
  const lines: string[] = [];
  let line = "";
  for (const token of tokens) {
    const next = join(line, token);
    if (line === "" || measure(next, TITLE_FONT) <= width) {
      line = next;
      continue;
    }
    if (lines.length === MAX_LINES - 1) {
      lines.push(shorten(line, width, measure));
      return { lines, overflow: true };
    }
    lines.push(line);
    line = token;
  }
  if (line) lines.push(line);
  return { lines, overflow: false };
}

/** The last line cut character by character until it fits with "…" after it. */
function shorten(line: string, width: number, measure: Measure): string {
  const chars = Array.from(line);
  while (chars.length > 0 && measure(chars.join("") + ELLIPSIS, TITLE_FONT) > width) chars.pop();
  return chars.join("").trimEnd() + ELLIPSIS;
}

/** The title's lines for a text width; an empty title gives one empty line. */
export function titleLines(title: string, width: number, measure: Measure): string[] {
  const tokens = tokenize(title);
  const first = fill(tokens, width, measure);
  if (first.lines.length === 0) return [""];
  if (first.lines.length < 2 || first.overflow) return first.lines;
  // The narrowest width that needs no more lines gives the most even lines.
  const count = first.lines.length;
  let lo = BALANCE_MIN;
  let hi = width;
  let best = first.lines;
  for (let step = 0; step < BALANCE_STEPS && hi - lo > 0.5; step++) {
    const mid = (lo + hi) / 2;
    const tried = fill(tokens, mid, measure);
    if (!tried.overflow && tried.lines.length <= count) {
      best = tried.lines;
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return best;
}
