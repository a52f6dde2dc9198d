// Whether a body leaves the reader inside a block that would swallow the
// headings after it, and the heading-line test of the editing keys.
import { FenceTracker, type BlockKind } from "./fence";

/**
 * The block a section body ends inside, classifying its lines as the reader
 * does after a heading line. Lines end at "\n" (a "\r" before it is no part
 * of the line); a final line break starts no empty last line.
 */
export function unclosedBlock(body: string): BlockKind | null {
  const tracker = new FenceTracker();
  let pos = 0;
  while (pos < body.length) {
    const nl = body.indexOf("\n", pos);
    const end = nl < 0 ? body.length : nl;
    tracker.feed(body.slice(pos, nl > pos && body[nl - 1] === "\r" ? nl - 1 : end));
    pos = end + 1;
  }
  return tracker.openBlock;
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

/** One to six "#", a blank or tab, then text (white space after the blank allowed). */
export function isHeadingLine(line: string): boolean {
  return /^#{1,6}[ \t]\s*\S/.test(line);
}
