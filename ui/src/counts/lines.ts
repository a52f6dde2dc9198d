// The open section's count kept line by line, so a keystroke recounts the
// lines it touched (and any after them whose reading it changed, as when a
// fence opens) instead of the whole text: on a section of a million
// characters a recount costs about 20 ms, the lines of one edit microseconds.
import type { ChangeSet, Text } from "@codemirror/state";
import { countLine, type LineState } from "./count";

export class LineTally {
  private doc: Text | null = null;
  /** Per line: its count, and the state it starts in. */
  private counts: number[] = [];
  private states: LineState[] = [];
  private sum = 0;

  /** The count of `doc`, made afresh unless it is the text last counted or updated to. */
  total(doc: Text): number {
    if (doc !== this.doc) this.recount(doc);
    return this.sum;
  }

  /** Follows an edit from `before` to `after`; a text it does not hold is counted afresh when asked. */
  update(before: Text, after: Text, changes: ChangeSet): void {
    if (before !== this.doc || changes.empty) return;
    let fromA = before.length, toA = 0, toB = 0;
    changes.iterChangedRanges((fa, ta, _fb, tb) => {
      fromA = Math.min(fromA, fa);
      toA = Math.max(toA, ta);
      toB = Math.max(toB, tb);
    });
    // Lines are 0-based here: first is the first line touched, lastA/lastB the last in each text.
    const first = before.lineAt(fromA).number - 1;
    const lastA = before.lineAt(toA).number - 1;
    const lastB = after.lineAt(toB).number - 1;
    const counts: number[] = [];
    const states: LineState[] = [];
    let state = this.states[first] as LineState;
    let removed = 0, added = 0;
    for (let i = first; i <= lastB; i++) {
      const [n, next] = countLine(after.line(i + 1).text, state);
      states.push(state);
      counts.push(n);
      added += n;
      state = next;
    }
    for (let i = first; i <= lastA; i++) removed += this.counts[i] as number;
    // Past the edit the lines are the same; they read the same once they start in the same state.
    let j = lastA + 1;
    const shift = lastB - lastA;
    for (; j < this.counts.length && state !== this.states[j]; j++) {
      const [n, next] = countLine(after.line(j + shift + 1).text, state);
      states.push(state);
      counts.push(n);
      removed += this.counts[j] as number;
      added += n;
      state = next;
    }
    if (counts.length === j - first) {
      // The usual key: as many lines as before, written in place.
      for (let k = 0; k < counts.length; k++) {
        this.counts[first + k] = counts[k] as number;
        this.states[first + k] = states[k] as LineState;
      }
    } else {
      // A whole recount (a fence opened at the top) may pass more lines than a call takes arguments: no spread.
      this.counts = this.counts.slice(0, first).concat(counts, this.counts.slice(j));
      this.states = this.states.slice(0, first).concat(states, this.states.slice(j));
    }
    this.sum += added - removed;
    this.doc = after;
  }

  private recount(doc: Text): void {
    this.counts = [];
    this.states = [];
    this.sum = 0;
    let state: LineState = "";
    for (const line of doc.iterLines()) {
      const [n, next] = countLine(line, state);
      this.states.push(state);
      this.counts.push(n);
      this.sum += n;
      state = next;
    }
    this.doc = doc;
  }
}
