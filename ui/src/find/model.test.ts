import { describe, expect, it } from "vitest";
import type { SearchMatch } from "../bridge/types";
import { groupMatches, initialFind, move, snippetParts, withAnswer } from "./model";

const m = (node: string, from: number): SearchMatch => ({
  node, field: "body", from, to: from + 2, snippet: `…ab${node}cd`, markFrom: 1, markTo: 3,
});

describe("find overlay state", () => {
  it("groups runs of one section and keeps the order of the answer", () => {
    // A section met again later (its title after a child's body cannot happen,
    // but a group per run keeps the list honest to the answer's order).
    const groups = groupMatches([m("a", 0), m("a", 5), m("b", 1), m("a", 9)]);
    expect(groups).toEqual([
      { node: "a", matches: [0, 1] },
      { node: "b", matches: [2] },
      { node: "a", matches: [3] },
    ]);
  });

  it("lights the first match and moves within the ends", () => {
    let s = withAnswer(initialFind, { total: 3, matches: [m("a", 0), m("b", 0), m("c", 0)] });
    expect(s.selected).toBe(0);
    s = move(s, -1);
    expect(s.selected).toBe(0);
    s = move(move(move(s, 1), 1), 1);
    expect(s.selected).toBe(2);
    expect(move(withAnswer(initialFind, { total: 0, matches: [] }), 1).selected).toBe(-1);
  });

  it("cuts the snippet at the mark, counted in UTF-16 units", () => {
    const emoji: SearchMatch = { node: "a", field: "body", from: 3, to: 5, snippet: "😀 找到了", markFrom: 3, markTo: 5 };
    expect(snippetParts(emoji)).toEqual(["😀 ", "找到", "了"]);
  });
});
