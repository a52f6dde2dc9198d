import { describe, expect, it } from "vitest";
import { isBlankRange, isSpaceCode } from "./space";

describe("isSpaceCode", () => {
  it("matches exactly what trim() removes, for every UTF-16 code unit", () => {
    const wrong: number[] = [];
    for (let c = 0; c <= 0xffff; c++) {
      const ch = String.fromCharCode(c);
      if (isSpaceCode(c) !== (ch.trim() === "")) wrong.push(c);
    }
    expect(wrong).toEqual([]);
  });
});

describe("isBlankRange", () => {
  it.each([
    ["a \u3000\t b", 1, 5, true],
    ["a \u3000\t b", 1, 6, false],
    ["abc", 1, 1, true],
  ])("%j [%i, %i) → %s", (text, from, to, want) => expect(isBlankRange(text, from, to)).toBe(want));
});
