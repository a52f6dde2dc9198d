import { describe, expect, it } from "vitest";
import { mergeRanges, segmentText } from "./segments";

describe("segmentText", () => {
  const cases: [string, string, string[]][] = [
    ["plain prose is one segment", "他做为代表发言", ["他做为代表发言"]],
    ["inline code is left out", "用 `teh` 这个词", ["用 ", " 这个词"]],
    ["a one-character gap between code spans is dropped", "`a`x`b` 然后继续写", [" 然后继续写"]],
    ["a white-space gap is dropped", "`a`   `b`", []],
    ["a TK placeholder is left out", "见TK(查出处)再说", ["再说"]],
    ["a bare URL is left out", "see https://exampel.org/teh for more", ["see ", " for more"]],
    ["a link keeps its text, not its address", "读 [这篇](https://a.b/teh \"teh\") 吧", ["读 [这篇](", ") 吧"]],
    ["fenced code is left out", "前面的话\n```\nteh code\n```\n后面的话", ["前面的话\n", "\n后面的话"]],
    ["an HTML comment is left out", "正文<!-- teh -->正文", ["正文", "正文"]],
  ];
  it.each(cases)("%s", (_name, text, expected) => {
    const segs = segmentText(text);
    expect(segs.map((s) => s.text)).toEqual(expected);
    // Every segment is the text at its offset.
    for (const s of segs) expect(text.slice(s.from, s.from + s.text.length)).toBe(s.text);
  });

  it("never sends the words inside code or addresses", () => {
    const text = "Writing `teh` and <https://teh.example> and https://teh.org but teh here.";
    const sent = segmentText(text).map((s) => s.text).join("|");
    expect(sent.match(/teh/g)).toHaveLength(1);
  });
});

describe("mergeRanges", () => {
  it("merges overlapping and touching ranges and sorts them", () => {
    expect(mergeRanges([{ from: 8, to: 9 }, { from: 0, to: 3 }, { from: 3, to: 5 }, { from: 4, to: 6 }])).toEqual([
      { from: 0, to: 6 },
      { from: 8, to: 9 },
    ]);
  });
});
