// The shape of an edit as the editor component takes it: changes in the old
// text's coordinates, sorted and non-overlapping, plus the selection after.

export interface Change {
  readonly from: number;
  readonly to: number;
  readonly insert: string;
}

export interface TextEdit {
  readonly changes: readonly Change[];
  /** Selection in the new text. */
  readonly anchor: number;
  readonly head: number;
}


/**
 * Where an old position lands after sorted changes. At a pure insertion the
 * position stays before the inserted text (assoc -1) or moves after it (+1);
 * inside a replaced range it goes to that range's start (or end, with +1).
 */
export function mapPos(changes: readonly Change[], pos: number, assoc: -1 | 1): number {
  let delta = 0;
  for (const c of changes) {
    if (c.from > pos || (c.from === pos && (c.to > pos || assoc < 0))) break;
    if (c.to > pos) return c.from + delta + (assoc > 0 ? c.insert.length : 0);
    delta += c.insert.length - (c.to - c.from);
  }
  return pos + delta;
}
