// Two-key chords: a key that begins a chord waits up to 700 ms for its second
// key; anything else fires its own binding at once.
import type { Binding } from "./bindings";

export const CHORD_MS = 700;

export class ChordReader {
  private pending: { combo: string; at: number } | null = null;

  /** The binding this key completes or fires, or null (no binding, or a chord's first key). */
  read(combo: string, now: number, bindings: readonly Binding[]): Binding | null {
    const first = this.pending;
    this.pending = null;
    if (first && now - first.at <= CHORD_MS) {
      const chord = bindings.find((b) => b.combo === `${first.combo} ${combo}`);
      if (chord) return chord;
    }
    if (bindings.some((b) => b.combo.startsWith(`${combo} `))) {
      this.pending = { combo, at: now };
      return null;
    }
    return bindings.find((b) => b.combo === combo) ?? null;
  }

  reset(): void {
    this.pending = null;
  }
}
