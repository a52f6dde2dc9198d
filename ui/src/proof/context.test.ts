import { describe, expect, it } from "vitest";
import { contextOf } from "./context";
import { readFlags } from "./flags";

describe("contextOf", () => {
  const long = "一二三四五六七八九十甲乙丙丁戊己庚辛";
  const cases: [string, string, number, number, string, string][] = [
    ["short text keeps everything, no marks", "他做为代表发言", 1, 3, "他", "代表发言"],
    ["cut on both sides gets … on both", long + "错字" + long, 18, 20, "…三四五六七八九十甲乙丙丁戊己庚辛", "一二三四五六七八九十甲乙丙丁戊己…"],
    ["exactly 16 before is not cut", "0123456789abcdefXY", 16, 18, "0123456789abcdef", ""],
    ["white space runs collapse to one space", "a \n\n  b teh  \t c", 8, 11, "a b ", " c"],
  ];
  it.each(cases)("%s", (_name, text, from, to, before, after) => {
    expect(contextOf(text, from, to)).toEqual({ before, after });
  });
});

describe("readFlags", () => {
  it("keeps well-formed flags and drops malformed ones", () => {
    const good = { from: 0, to: 3, text: "teh", kind: "spell", suggestions: ["the", 5], note: null, key: "spell:teh" };
    const flags = readFlags([good, { ...good, to: -1 }, { ...good, key: 7 }, { ...good, note: "注" }]);
    expect(flags).toHaveLength(2);
    expect(flags[0]?.suggestions).toEqual(["the"]);
    expect(flags[1]?.note).toBe("注");
  });
});
