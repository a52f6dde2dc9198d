import { describe, expect, it } from "vitest";
import { nodeAt } from "./compiled";
import { MARKDOWN, proposedPath } from "./export";

describe("proposedPath", () => {
  const cases: [string, string][] = [
    ["/home/w/essay.md", "/home/w/essay-compiled.md"],
    ["/home/w/Essay.MARKDOWN", "/home/w/Essay-compiled.md"],
    ["/home/w/notes.v2.md", "/home/w/notes.v2-compiled.md"],
    ["/home/w/plain", "/home/w/plain-compiled.md"],
    ["/home/w/readme.md.txt", "/home/w/readme.md.txt-compiled.md"],
  ];
  it.each(cases)("%s → %s", (doc, expected) => {
    expect(proposedPath(doc, "-compiled", MARKDOWN)).toBe(expected);
  });
});

describe("nodeAt", () => {
  const ranges = [
    { start: 0, end: 10, node: "A" },
    { start: 10, end: 25, node: "B" },
    { start: 30, end: 40, node: "C" },
  ];
  const cases: [number, string | null][] = [[0, "A"], [9, "A"], [10, "B"], [27, null], [39, "C"], [40, null]];
  it.each(cases)("position %i belongs to %s", (pos, node) => {
    expect(nodeAt(ranges, pos)).toBe(node);
  });
});
