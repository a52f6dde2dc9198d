import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { FenceTracker } from "./fence";
import { endsInsideUnclosed } from "./unclosed";

interface Row {
  readonly why: string;
  readonly lines: readonly string[];
  readonly masked: readonly boolean[];
  readonly swallows?: boolean;
}

// The table the back end's reader test reads too: the editor closes fences
// and comments by its own copy of the line rules, so both must agree on every row.
const table = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../../../tests/data/lines.json", import.meta.url)), "utf8"),
) as Row[];

describe("FenceTracker follows the shared line table", () => {
  it("has the table", () => expect(table.length).toBeGreaterThan(40));
  it.each(table.map((r) => [r.why, r] as const))("%s", (_why, row) => {
    const tracker = new FenceTracker();
    expect(row.lines.map((l) => tracker.feed(l))).toEqual(row.masked);
    // Whether the heading after this body would be swallowed, as the reader sees it.
    expect(endsInsideUnclosed(row.lines.map((l) => `${l}\n`).join(""))).toBe(row.swallows ?? false);
  });
});
