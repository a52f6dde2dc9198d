import { describe, expect, it } from "vitest";
import { footnotes, isAttribution, placeholders, startsFootnoteGroup } from "./textmarks";

describe("footnotes", () => {
  it.each([
    ["see[^1] here", [{ label: "1", definition: false, at: 3 }]],
    ["[^note]: the text", [{ label: "note", definition: true, at: 0 }]],
    ["[^a] and [^b]", [{ label: "a", definition: false, at: 0 }, { label: "b", definition: false, at: 9 }]],
    ["mid [^x]: not a definition", []],
    ["[^has space]", []],
    ["[^]", []],
    ["[^甲乙]。", [{ label: "甲乙", definition: false, at: 0 }]],
    [" [^1]: indented", []],
  ])("%j", (line, want) => {
    expect(footnotes(line).map((f) => ({ label: f.label, definition: f.definition, at: f.from }))).toEqual(want);
  });

  it("spans the brackets exactly", () => {
    const [f] = footnotes("x[^12]y");
    expect(f && "x[^12]y".slice(f.from, f.to)).toBe("[^12]");
  });
});

describe("startsFootnoteGroup", () => {
  // Definitions on these line numbers; the rest is prose.
  const defs = new Set([3, 4, 6, 10, 13, 14]);
  it.each([
    [3, true],
    [4, false],
    [6, false], // two lines after the previous one
    [10, true], // four lines after
    [13, true], // three lines after: more than two
    [14, false],
  ])("line %i → %s", (n, want) => {
    expect(startsFootnoteGroup(n, (k) => defs.has(k))).toBe(want);
  });
});

describe("placeholders", () => {
  it.each([
    ["写到这里TK(补数据)。", ["TK(补数据)"]],
    ["TK() and TK(a b)", ["TK()", "TK(a b)"]],
    ["TK(unclosed", []],
    ["TK(a(b)c)", ["TK(a(b)"]],
    ["tk(lower)", []],
  ])("%j", (line, want) => {
    expect(placeholders(line).map((m) => line.slice(m.from, m.to))).toEqual(want);
  });
});

describe("isAttribution", () => {
  it.each([
    ["> —— 鲁迅", true],
    [">——鲁迅", true],
    ["> — Orwell", true],
    ["> -- Orwell", true],
    ["  >  ——  《呐喊》", true],
    ["> ——", false],
    ["> 说——这是", false],
    ["—— 鲁迅", false],
    ["> - item", false],
  ])("%j → %s", (line, want) => {
    expect(isAttribution(line)).toBe(want);
  });
});
