import { describe, expect, it } from "vitest";
import { parseQuery, rank, rankRows } from "./rank";

describe("query", () => {
  const cases: [string, boolean, ReturnType<typeof parseQuery>][] = [
    ["  MV ", true, { section: null, text: "mv" }],
    [":s del", true, { section: "struct", text: "del" }],
    [":S Del", true, { section: "struct", text: "del" }],
    [":xdel", true, { section: null, text: "del" }],
    [":", true, { section: null, text: "" }],
    [":s del", false, { section: null, text: ":s del" }],
  ];
  for (const [raw, commands, want] of cases) it(JSON.stringify(raw), () => expect(parseQuery(raw, commands)).toEqual(want));
});

describe("rank", () => {
  const row = { abbr: "mv", haystack: "move to… refile move" };
  const cases: [string, number | null][] = [
    ["mv", -2],
    ["m", -1],
    ["move", 0],
    ["refile", 1],
    ["mtr", 2],
    ["xyz", null],
    ["", 0],
  ];
  for (const [text, want] of cases) it(`${JSON.stringify(text)} → ${want}`, () => expect(rank(row, text)).toBe(want));

  it("keeps the order of rows of equal rank", () => {
    const rows = [
      { abbr: "b", haystack: "x alpha" },
      { abbr: "a", haystack: "alpha" },
      { abbr: "c", haystack: "y alpha" },
      { abbr: "alpha", haystack: "" },
    ];
    expect(rankRows(rows, "alpha").map((r) => r.abbr)).toEqual(["alpha", "a", "b", "c"]);
  });

  it("ranks letters found only by reaching into the detail below those in the row's own words", () => {
    const graveyard = { abbr: "rm", haystack: "move to graveyard deleting is moving, never losing a word graveyard delete remove", words: "move to graveyard graveyard delete remove" };
    const verse = { abbr: "vs", haystack: "verse in metre", words: "verse in metre" };
    expect(rank(graveyard, "vim")).toBe(3);
    expect(rank(verse, "vim")).toBe(2);
    expect(rankRows([graveyard, verse], "vim").map((r) => r.abbr)).toEqual(["vs", "rm"]);
  });

  it("matches node rows, which have no command word, by their text", () => {
    expect(rank({ haystack: "论点一 引言" }, "引言")).toBe(1);
  });
});
