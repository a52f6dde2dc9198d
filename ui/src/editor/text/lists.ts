// List and quote markers for the editing keys: Enter on a line of bare
// markers, and Tab / Shift+Tab on a single line. Leading white space is what
// /\s/ matches, so a line indented with ideographic spaces outdents too.
import { mapPos, type TextEdit } from "./change";

// One or more markers, each followed by spaces, and nothing else.
const MARKERS_ONLY = /^\s*(?:(?:[>*+-]|\d+[.)]) +)+$/;
// Leading white space, then one list or quote marker with the spaces after it.
const FIRST_MARKER = /^(\s*)((?:[*+-]|\d+[.)]) +|> *)?/;

const NO_MARKER_WIDTH = 2;

/** True when the line holds only list or quote markers (its own indentation allowed). */
export function markersOnlyLine(line: string): boolean {
  return MARKERS_ONLY.test(line);
}

interface LineShape {
  /** Length of the leading white space. */
  readonly lead: number;
  /** Width of the first marker with its following spaces, 2 when there is none. */
  readonly width: number;
  readonly hasMarker: boolean;
}

export function lineShape(line: string): LineShape {
  const m = FIRST_MARKER.exec(line);
  const lead = m?.[1]?.length ?? 0;
  const marker = m?.[2];
  return { lead, width: marker ? marker.length : NO_MARKER_WIDTH, hasMarker: marker !== undefined };
}

/**
 * Tab with the selection on one line (line text starting at lineFrom): a list
 * or quote line, or a cursor in the leading white space, is indented at the
 * line start by the marker's width; elsewhere the selection becomes spaces.
 */
export function indentLine(line: string, lineFrom: number, anchor: number, head: number): TextEdit {
  const { lead, width, hasMarker } = lineShape(line);
  const spaces = " ".repeat(width);
  if (hasMarker || Math.max(anchor, head) - lineFrom <= lead) {
    return { changes: [{ from: lineFrom, to: lineFrom, insert: spaces }], anchor: anchor + width, head: head + width };
  }
  const from = Math.min(anchor, head);
  const to = Math.max(anchor, head);
  return { changes: [{ from, to, insert: spaces }], anchor: from + width, head: from + width };
}

/** Shift+Tab on one line: removes leading white space, at most the marker's width. */
export function outdentLine(line: string, lineFrom: number, anchor: number, head: number): TextEdit {
  const { lead, width } = lineShape(line);
  const n = Math.min(lead, width);
  if (n === 0) return { changes: [], anchor, head };
  const changes = [{ from: lineFrom, to: lineFrom + n, insert: "" }];
  return { changes, anchor: mapPos(changes, anchor, -1), head: mapPos(changes, head, -1) };
}
