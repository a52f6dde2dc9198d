// Two releases of Alt within 400 ms open the capture overlay: a quick double
// tap is hard to hit by accident yet needs no chord while typing.

export const DOUBLE_ALT_MS = 400;

export class DoubleAlt {
  private last: number | null = null;

  /** Answers true when this key-up completes a double tap that may open capture. */
  keyUp(key: string, otherModifiers: boolean, now: number, canOpen: boolean): boolean {
    if (key !== "Alt" || otherModifiers) {
      this.last = null;
      return false;
    }
    if (this.last !== null && now - this.last < DOUBLE_ALT_MS && canOpen) {
      this.last = null;
      return true;
    }
    this.last = now;
    return false;
  }
}
