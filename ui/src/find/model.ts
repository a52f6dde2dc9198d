// The find overlay's state apart from drawing: the answer of `doc_search`
// grouped by section in document order, and the lit match. Queries are sent
// as the writer pauses; an answer to an older query is dropped.
import type { SearchAnswer, SearchMatch } from "../bridge/types";

export interface FindGroup {
  readonly node: string;
  /** Indexes into the answer's matches, in order. */
  readonly matches: readonly number[];
}

export interface FindState {
  readonly query: string;
  readonly answer: SearchAnswer | null;
  readonly groups: readonly FindGroup[];
  /** Index of the lit match in answer.matches; -1 when there is none. */
  readonly selected: number;
  readonly failed: string | null;
}

export const initialFind: FindState = { query: "", answer: null, groups: [], selected: -1, failed: null };

/** Typing settles before a search is sent. */
export const FIND_PAUSE_MS = 120;

export function groupMatches(matches: readonly SearchMatch[]): FindGroup[] {
  const groups: { node: string; matches: number[] }[] = [];
  matches.forEach((m, i) => {
    const last = groups.at(-1);
    if (last && last.node === m.node) last.matches.push(i);
    else groups.push({ node: m.node, matches: [i] });
  });
  return groups;
}

export function withAnswer(s: FindState, answer: SearchAnswer): FindState {
  return { ...s, answer, groups: groupMatches(answer.matches), selected: answer.matches.length > 0 ? 0 : -1, failed: null };
}

/** Arrow keys: one match down or up, stopping at the ends. */
export function move(s: FindState, step: 1 | -1): FindState {
  const n = s.answer?.matches.length ?? 0;
  if (n === 0) return s;
  return { ...s, selected: Math.min(n - 1, Math.max(0, s.selected + step)) };
}

/** The snippet cut around the marked part. */
export function snippetParts(m: SearchMatch): readonly [string, string, string] {
  return [m.snippet.slice(0, m.markFrom), m.snippet.slice(m.markFrom, m.markTo), m.snippet.slice(m.markTo)];
}
