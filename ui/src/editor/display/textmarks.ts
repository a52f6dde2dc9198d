// Line-level text patterns the Markdown parser does not know: footnotes,
// "TK(…)" placeholders and the attribution line of a quote.

export interface Match {
  readonly from: number;
  readonly to: number;
}

export interface FootnoteMatch extends Match {
  /** the label, without "[^" and "]" */
  readonly label: string;
  readonly definition: boolean;
}

const FOOTNOTE = /\[\^([^\s[\]]+)\]/g;
const TK = /TK\([^)\n]*\)/g;
// The text after the dash must be more than dashes: "> ——" alone is no attribution.
const ATTRIBUTION = /^[ \t]*>[ \t]*(?:——|—|--)[ \t]*[^\s—-]/;

/** Footnote references and a leading definition within one line of text. */
export function footnotes(line: string): FootnoteMatch[] {
  const found: FootnoteMatch[] = [];
  for (const m of line.matchAll(FOOTNOTE)) {
    const from = m.index;
    const to = from + m[0].length;
    const colon = line[to] === ":";
    // "[^x]:" is a definition only at the line start, and never a reference.
    if (colon && from !== 0) continue;
    found.push({ from, to, label: m[1] ?? "", definition: colon });
  }
  return found;
}

/** "TK(…)" placeholders in a line: no line break or ")" inside. */
export function placeholders(line: string): Match[] {
  return [...line.matchAll(TK)].map((m) => ({ from: m.index, to: m.index + m[0].length }));
}

/** A quoted line that names its source: ">", a dash ("——", "—" or "--"), then text. */
export function isAttribution(line: string): boolean {
  return ATTRIBUTION.test(line);
}

/**
 * Whether the footnote definition on line `n` opens a new group: no other
 * definition on either of the two lines before it.
 */
export function startsFootnoteGroup(n: number, definitionAt: (line: number) => boolean): boolean {
  return !definitionAt(n - 1) && !definitionAt(n - 2);
}
