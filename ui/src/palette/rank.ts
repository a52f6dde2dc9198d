// The palette's query language and ranking. A query is plain text, or ":"
// plus a section letter plus text. Rows rank by how the text meets the
// command word first, then the label, detail, id and aliases.
import { SECTION_LETTER, SECTIONS, type Section } from "../commands/registry";

export interface Query {
  readonly section: Section | null;
  readonly text: string;
}

export function parseQuery(raw: string, commandMode: boolean): Query {
  if (commandMode && raw.startsWith(":")) {
    const letter = raw.charAt(1).toLowerCase();
    const section = SECTIONS.find((s) => SECTION_LETTER[s] === letter) ?? null;
    return { section, text: raw.slice(2).trim().toLowerCase() };
  }
  return { section: null, text: raw.trim().toLowerCase() };
}

export interface Rankable {
  /** The command word; absent for node rows. */
  readonly abbr?: string;
  /** Label, detail, and for commands the id and aliases, joined by spaces and lower-cased. */
  readonly haystack: string;
  /** The haystack without the detail line: the row's own words. Absent: the whole haystack. */
  readonly words?: string;
}

/**
 * Lower is better; null drops the row. Letters scattered through a long
 * detail line match almost anything ("vim" in a sentence about the
 * graveyard), so such a match ranks below every match of the row's own words.
 */
export function rank(row: Rankable, text: string): number | null {
  if (text === "") return 0;
  if (row.abbr !== undefined) {
    if (row.abbr === text) return -2;
    if (row.abbr.startsWith(text)) return -1;
  }
  if (row.haystack.startsWith(text)) return 0;
  if (row.haystack.includes(text)) return 1;
  if (inOrder(row.words ?? row.haystack, text)) return 2;
  return inOrder(row.haystack, text) ? 3 : null;
}

function inOrder(haystack: string, text: string): boolean {
  let at = 0;
  for (const ch of text) {
    const found = haystack.indexOf(ch, at);
    if (found < 0) return false;
    at = found + ch.length;
  }
  return true;
}

/** Keeps the rows that match, best first; rows of equal rank keep their order. */
export function rankRows<R extends Rankable>(rows: readonly R[], text: string): R[] {
  const scored: { row: R; score: number; i: number }[] = [];
  rows.forEach((row, i) => {
    const score = rank(row, text);
    if (score !== null) scored.push({ row, score, i });
  });
  scored.sort((a, b) => a.score - b.score || a.i - b.i);
  return scored.map((s) => s.row);
}
