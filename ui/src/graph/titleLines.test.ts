import { describe, expect, it } from "vitest";
import { emMeasure } from "./measure";
import { TITLE_FONT, titleLines, tokenize } from "./titleLines";

const width = (s: string) => emMeasure(s, TITLE_FONT);

describe("title lines", () => {
  it("cut a 200-character Chinese title to three lines ending in an ellipsis, each within the width", () => {
    const lines = titleLines("论".repeat(200), 152, emMeasure);
    expect(lines).toHaveLength(3);
    expect(lines[2]?.endsWith("…")).toBe(true);
    for (const l of lines) expect(width(l)).toBeLessThanOrEqual(152);
  });

  const cases: { title: string; w: number; want: string[] }[] = [
    // Latin words stay whole and are spaced; CJK next to Latin is not.
    { title: "用 GPT-4 写作", w: 152, want: ["用GPT-4写作"] },
    { title: "The case for slow reading", w: 100, want: ["The case for", "slow reading"] },
    // Greedy filling would leave 8 + 2; balancing evens them out.
    { title: "一二三四五六七八九十", w: 104, want: ["一二三四五", "六七八九十"] },
    { title: "   ", w: 100, want: [""] },
  ];
  it.each(cases)("lay out $title at $w", ({ title, w, want }) => {
    expect(titleLines(title, w, emMeasure)).toEqual(want);
  });

  it("keep runs of word characters as one token and drop spaces", () => {
    expect(tokenize("a.b_c+d  e’s 中文!")).toEqual(["a.b_c+d", "e’s", "中", "文", "!"]);
  });
});
