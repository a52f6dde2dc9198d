import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { countProse, countWords } from "./count";

interface Row {
  readonly why: string;
  readonly text: string;
  readonly count: number;
}

// The table the back end's counting test reads too: both must agree on every row.
const table = JSON.parse(readFileSync(fileURLToPath(new URL("../../../tests/data/counts.json", import.meta.url)), "utf8")) as Row[];

describe("countWords", () => {
  it("has the shared table", () => expect(table.length).toBeGreaterThan(20));
  it.each(table.map((r) => [r.why, r] as const))("%s", (_why, row) => {
    expect(countWords(row.text)).toBe(row.count);
  });
});

describe("countProse", () => {
  it.each([
    ["headings name sections and count 0", "# 墙\n\n一二三\n\n## Two words\n\nfour five\n", 5],
    ["a hash inside fenced code is code either way", "```\n# not a heading\n```\nsix", 1],
    ["a hash without a blank is prose", "#hashtag 七", 2],
  ])("%s", (_why, text, want) => expect(countProse(text)).toBe(want));
});
