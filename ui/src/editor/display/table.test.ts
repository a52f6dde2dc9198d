import { describe, expect, it } from "vitest";
import { parseAlign, parseTable, splitRow } from "./table";

const texts = (row: readonly { text: string }[]) => row.map((c) => c.text);

describe("splitRow", () => {
  it.each([
    ["| a | b |", ["a", "b"]],
    ["a | b", ["a", "b"]],
    ["| a | b", ["a", "b"]],
    ["|a|b|c|", ["a", "b", "c"]],
    ["| 2 \\| 3 | x |", ["2 | 3", "x"]],
    ["| a \\|", ["a |"]],
    ["| | b |", ["", "b"]],
    ["| 甲 | 乙 |", ["甲", "乙"]],
  ])("%j", (line, want) => {
    expect(texts(splitRow(line))).toEqual(want);
  });

  it("records where each cell's text starts", () => {
    const line = "|  ab | c \\| d|";
    for (const cell of splitRow(line, 10)) {
      expect(line.slice(cell.offset - 10).startsWith(cell.text.replace("|", "\\|"))).toBe(true);
    }
  });
});

describe("parseAlign", () => {
  it.each([
    [":-:", "center"],
    [" :---: ", "center"],
    ["-:", "right"],
    ["---:", "right"],
    [":-", "left"],
    [":---", "left"],
    ["---", null],
    ["-", null],
  ])("%j → %s", (cell, want) => {
    expect(parseAlign(cell)).toBe(want);
  });
});

describe("parseTable", () => {
  it("reads the header, the alignments and the rows", () => {
    const t = parseTable("| a | b | c |\n|:-:|--:|:--|\n| 1 | 2 \\| 3 | 4 |\n| 5 | 6 | 7 |");
    expect(t && texts(t.header)).toEqual(["a", "b", "c"]);
    expect(t?.align).toEqual(["center", "right", "left"]);
    expect(t?.rows.map(texts)).toEqual([
      ["1", "2 | 3", "4"],
      ["5", "6", "7"],
    ]);
  });

  it("gives cell offsets within the whole table text", () => {
    const text = "| a | b |\n|---|---|\n| x | yy |";
    const t = parseTable(text);
    const yy = t?.rows[0]?.[1];
    expect(yy && text.slice(yy.offset, yy.offset + 2)).toBe("yy");
  });

  it.each(["", "| a | b |", "\n  \n| a |\n   "])("shows fewer than two non-blank lines as text: %j", (text) => {
    expect(parseTable(text)).toBeNull();
  });

  it("skips blank lines when counting", () => {
    expect(parseTable("| a |\n\n|---|")?.header.map((c) => c.text)).toEqual(["a"]);
  });
});
