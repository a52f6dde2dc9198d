// The counting rule every displayed count follows, the same as the back
// end's (src/search/count.cpp; tests/data/counts.json holds the cases both
// must agree on): each Han, Kana or Hangul character counts 1, each run of
// Latin letters, digits and apostrophes counts 1, and Markdown markup, URLs,
// fenced code and HTML comments count 0.

function isCjk(c: number): boolean {
  return (c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3400 && c <= 0x4dbf) || (c >= 0xf900 && c <= 0xfaff) ||
    (c >= 0x20000 && c <= 0x2fa1f) ||
    (c >= 0x3040 && c <= 0x309f) || (c >= 0x30a0 && c <= 0x30ff && c !== 0x30fb) ||
    (c >= 0x31f0 && c <= 0x31ff) || (c >= 0xff66 && c <= 0xff9f) ||
    (c >= 0xac00 && c <= 0xd7af) || (c >= 0x1100 && c <= 0x11ff) || (c >= 0x3130 && c <= 0x318f);
}

function isLatinAlnum(c: number): boolean {
  return (c >= 0x61 && c <= 0x7a) || (c >= 0x41 && c <= 0x5a) || (c >= 0x30 && c <= 0x39) ||
    (c >= 0xc0 && c <= 0x24f && c !== 0xd7 && c !== 0xf7);
}

const isApostrophe = (c: number) => c === 0x27 || c === 0x2019;
const asciiAlpha = (ch: string | undefined) => ch !== undefined && /^[A-Za-z]$/.test(ch);
const asciiAlnum = (ch: string | undefined) => ch !== undefined && /^[A-Za-z0-9]$/.test(ch);
const URL_END = /[\s<>()[\]"`]|[^\x00-\x7f]/;

function startsWithCi(s: string, i: number, word: string): boolean {
  return s.slice(i, i + word.length).toLowerCase() === word;
}

/** Length of a bare address at i ("scheme://…", "mailto:…", "www.…"), or 0. */
function urlAt(s: string, i: number): number {
  if (i > 0 && asciiAlnum(s[i - 1])) return 0;
  let j = i;
  if (startsWithCi(s, i, "mailto:")) j = i + 7;
  else if (startsWithCi(s, i, "www.")) j = i + 4;
  else {
    if (!asciiAlpha(s[i])) return 0;
    while (j < s.length && /[A-Za-z0-9+.-]/.test(s[j] as string)) j++;
    if (s.slice(j, j + 3) !== "://") return 0;
    j += 3;
  }
  while (j < s.length && !URL_END.test(s[j] as string)) j++;
  return j - i;
}

function tagAt(s: string, i: number): number {
  let j = i + 1;
  if (s[j] === "/") j++;
  if (!asciiAlpha(s[j])) return 0;
  const close = s.indexOf(">", j);
  return close < 0 ? 0 : close + 1 - i;
}

/** The fence mark and its length when the line opens or closes a fence. */
function fenceLine(line: string): { mark: string; len: number } | null {
  const m = /^ {0,3}(`{3,}|~{3,})/.exec(line);
  return m ? { mark: (m[1] as string)[0] as string, len: (m[1] as string).length } : null;
}

function closesFence(line: string, open: { mark: string; len: number }): boolean {
  const f = fenceLine(line);
  if (!f || f.mark !== open.mark || f.len < open.len) return false;
  return /^[ \t\r]*$/.test(line.slice(line.indexOf(f.mark) + f.len));
}

class Counter {
  total = 0;
  inComment = false;
  private inRun = false;
  private runHasAlnum = false;

  line(s: string): void {
    let i = 0;
    while (i < s.length) {
      if (this.inComment) {
        const end = s.indexOf("-->", i);
        if (end < 0) return;
        this.inComment = false;
        i = end + 3;
        continue;
      }
      const skip = this.markupAt(s, i);
      if (skip > 0) {
        this.endRun();
        i += skip;
        continue;
      }
      const c = s.codePointAt(i) as number;
      i += c > 0xffff ? 2 : 1;
      this.add(c);
    }
    this.endRun();
  }

  private markupAt(s: string, i: number): number {
    const c = s[i];
    if (c === "<" && s.startsWith("<!--", i)) {
      this.inComment = true;
      return 4;
    }
    if (c === "<") return tagAt(s, i);
    if (c === "]" && s[i + 1] === "(") {
      const close = s.indexOf(")", i + 2);
      return close < 0 ? 0 : close + 1 - i;
    }
    if (c === "[" && s[i + 1] === "^") {
      const close = s.indexOf("]", i + 2);
      return close < 0 || close === i + 2 ? 0 : close + 1 - i;
    }
    return asciiAlpha(c) ? urlAt(s, i) : 0;
  }

  private add(c: number): void {
    if (isLatinAlnum(c)) {
      this.inRun = true;
      this.runHasAlnum = true;
      return;
    }
    if (isApostrophe(c)) {
      this.inRun = true;
      return;
    }
    this.endRun();
    if (isCjk(c)) this.total++;
  }

  private endRun(): void {
    if (this.inRun && this.runHasAlnum) this.total++;
    this.inRun = this.runHasAlnum = false;
  }
}

/**
 * What one line carries to the next: "" in prose, "c" inside an HTML
 * comment, or the open fence's mark and length ("`3", "~4"). Nothing else
 * crosses a line break, so a text's count is the sum of its lines' counts.
 */
export type LineState = string;

const counter = new Counter();

/** The count of one line read in `state`, and the state the next line starts in. */
export function countLine(line: string, state: LineState): [number, LineState] {
  if (state !== "" && state !== "c") {
    const fence = { mark: state[0] as string, len: Number(state.slice(1)) };
    return [0, closesFence(line, fence) ? "" : state];
  }
  const opened = state === "c" ? null : fenceLine(line);
  if (opened) return [0, `${opened.mark}${opened.len}`];
  counter.total = 0;
  counter.inComment = state === "c";
  counter.line(line);
  return [counter.total, counter.inComment ? "c" : ""];
}

export function countWords(text: string): number {
  let total = 0;
  let state: LineState = "";
  for (const line of text.split("\n")) {
    const [n, next] = countLine(line, state);
    total += n;
    state = next;
  }
  return total;
}

const ATX_HEADING = /^ {0,3}#{1,6}(?:[ \t]|$)/;

/** A whole article's count by the sections' rule: heading lines name sections and count 0. */
export function countProse(text: string): number {
  let total = 0;
  let state: LineState = "";
  for (const line of text.split("\n")) {
    const [n, next] = countLine(line, state);
    if (state !== "" || !ATX_HEADING.test(line)) total += n;
    state = next;
  }
  return total;
}
