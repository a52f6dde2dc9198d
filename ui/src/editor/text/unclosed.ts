// Whether a body leaves the reader inside a block that would swallow the
// headings after it, and the heading-line test of the editing keys.
import { FenceTracker, type BlockKind } from "./fence";

/**
 * The block a section body ends inside, classifying its lines as the reader
 * does after a heading line. Lines end at "\n" (a "\r" before it is no part
 * of the line); a final line break starts no empty last line.
 */
export function unclosedBlock(body: string): BlockKind | null {
  return track(body).openBlock;
}

function track(body: string): FenceTracker {
  const tracker = new FenceTracker();
  let pos = 0;
  while (pos < body.length) {
    const nl = body.indexOf("\n", pos);
    const end = nl < 0 ? body.length : nl;
    tracker.feed(body.slice(pos, nl > pos && body[nl - 1] === "\r" ? nl - 1 : end));
    pos = end + 1;
  }
  return tracker;
}

/**
 * True when the body ends inside a fence, comment, raw HTML block or a wait
 * for an end marker: the next section's heading would be masked. An HTML
 * block of the blank-line kind does not count, since the annotated heading
 * line that follows a body ends it.
 */
export function endsInsideUnclosed(body: string): boolean {
  const block = unclosedBlock(body);
  switch (block) {
    case "fence":
    case "comment":
    case "raw":
    case "marker":
      return true;
    case "html":
    case null:
      return false;
  }
}

export interface Closing {
  readonly block: "fence" | "comment" | "raw" | "marker";
  /** The text to append at the body's end. */
  readonly insert: string;
}

/**
 * What closes the block a body ends inside, so the headings after it stay
 * headings: a fence's marker or a raw block's end tag on a line of its own,
 * a comment's "-->" or an awaited marker after a blank. Null when the body
 * ends outside any such block.
 */
export function closingFor(body: string): Closing | null {
  const tracker = track(body);
  const block = tracker.openBlock;
  const closer = tracker.closer;
  if (closer === null || !endsInsideUnclosed(body)) return null;
  const newline = body.endsWith("\n");
  switch (block) {
    case "fence":
    case "raw":
      return { block, insert: `${newline ? "" : "\n"}${closer}\n` };
    case "comment":
    case "marker":
      return { block, insert: `${newline ? "" : " "}${closer}` };
    case "html":
    case null:
      return null;
  }
}

/** One to six "#", a blank or tab, then text (white space after the blank allowed). */
export function isHeadingLine(line: string): boolean {
  return /^#{1,6}[ \t]\s*\S/.test(line);
}
