import { ChangeSet, Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { countWords } from "./count";
import { LineTally } from "./lines";

// Pieces that change how the lines after them read: fences, comments, markup.
const PIECES = ["论证", "word", " ", "\n", "\n\n", "```", "~~~~", "```\n", "<!--", "-->", "[a](vx://X)", "http://x.y/z", "它's", "## 标题", "[^1]", "<b>"];

function random(seed: number): () => number {
  let s = seed;
  return () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648);
}

function text(r: () => number, pieces: number): string {
  let out = "";
  for (let i = 0; i < pieces; i++) out += PIECES[Math.floor(r() * PIECES.length)];
  return out;
}

describe("the live count kept line by line", () => {
  it("equals a whole recount after every one of many random edits", () => {
    for (let seed = 1; seed <= 40; seed++) {
      const r = random(seed);
      let doc = Text.of(text(r, 60).split("\n"));
      const tally = new LineTally();
      expect(tally.total(doc)).toBe(countWords(doc.toString()));
      for (let step = 0; step < 30; step++) {
        const from = Math.floor(r() * (doc.length + 1));
        const to = Math.min(doc.length, from + Math.floor(r() * 12));
        // Sometimes two changes at once, as several cursors make.
        const specs = [{ from, to, insert: text(r, Math.floor(r() * 4)) }];
        if (r() < 0.2 && from > 3) specs.unshift({ from: 0, to: Math.floor(r() * 3), insert: text(r, 1) });
        const changes = ChangeSet.of(specs, doc.length);
        const next = changes.apply(doc);
        tally.update(doc, next, changes);
        doc = next;
        expect(tally.total(doc), `seed ${seed}, step ${step}: ${JSON.stringify(doc.toString())}`).toBe(countWords(doc.toString()));
      }
    }
  });

  it.each([
    ["a fence opened above the rest", "前言\n正文一\n正文二", { from: 0, insert: "```\n" }],
    ["that fence closed again", "```\n前言\n正文一\n正文二", { from: 0, to: 4 }],
    ["a comment opened and left open", "甲乙\n丙丁\n戊己", { from: 2, insert: "<!--" }],
    ["a line joined to the next", "one two\nthree", { from: 7, to: 8 }],
    ["everything removed", "论证\n```\n代码", { from: 0, to: 9 }],
    ["typing into an empty section", "", { from: 0, insert: "论证 word\n" }],
  ] as const)("%s", (_name, before, change) => {
    const doc = Text.of(before.split("\n"));
    const tally = new LineTally();
    tally.total(doc);
    const changes = ChangeSet.of([change], doc.length);
    const next = changes.apply(doc);
    tally.update(doc, next, changes);
    expect(tally.total(next)).toBe(countWords(next.toString()));
  });

  it("counts afresh a text it did not follow to", () => {
    const tally = new LineTally();
    tally.total(Text.of(["甲乙丙"]));
    expect(tally.total(Text.of(["one two", "三"]))).toBe(3);
  });
});
