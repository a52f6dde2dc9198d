import { describe, expect, it } from "vitest";
import { paragraphBounds, sentenceBounds, type Span } from "./focus";

// "|" marks the cursor, "[" and "]" the expected span (both absent: an empty span at the cursor).
function parse(marked: string): { text: string; pos: number; want: Span } {
  const text = marked.replace(/[|[\]]/g, "");
  const at = (ch: string) => {
    const i = marked.indexOf(ch);
    return i < 0 ? -1 : marked.slice(0, i).replace(/[|[\]]/g, "").length;
  };
  const pos = at("|");
  const from = at("[");
  return { text, pos, want: from < 0 ? { from: pos, to: pos } : { from, to: at("]") } };
}

describe("paragraphBounds", () => {
  it.each([
    ["one line", "[ab|c]"],
    ["block of lines between blank lines", "x\n\n[a\nb|\nc]\n\ny"],
    ["blank lines may hold white space", "x\n \t\n[a|b]\n\u3000\ny"],
    ["cursor at the start of the block", "x\n\n[|ab\ncd]"],
    ["cursor at the end of the block", "[ab\ncd|]\n\nx"],
    ["cursor on a blank line", "ab\n|\ncd"],
    ["cursor on a line of spaces", "ab\n  |  \ncd"],
    ["text starting with a blank line", "\n[|a]"],
    ["empty text", "|"],
  ])("%s", (_name, marked) => {
    const { text, pos, want } = parse(marked);
    expect(paragraphBounds(text, pos)).toEqual(want);
  });
});

describe("sentenceBounds", () => {
  it.each([
    ["first of two sentences", "[你|好。]再见。"],
    ["second of two sentences", "你好。[再|见。]"],
    ["a cursor at a sentence end belongs to the sentence it ends", "[你好。|]再见。"],
    ["a run of terminators ends once", "[真的？！|]对。"],
    ["closing quotes stay with their sentence", "[他说：“走吧。”|]好。"],
    ["closers follow a terminator only", "[他说（一句话）还有|。]"],
    ["closers after the run of terminators", "[a?!」』)）|]b"],
    ["a terminator after closers starts a one-mark sentence", "a?」[!|]b"],
    ["ellipsis and semicolons end sentences", "甲…[乙|；]丙;丁"],
    ["a line break ends a sentence", "甲\n[乙|丙]\n丁"],
    ["the cursor at a line start is in that line's first sentence", "甲。\n[|乙。]"],
    ["text without terminators is one sentence", "[abc|]"],
    ["the last sentence runs to the line end", "a。[b|c]"],
    ["a period is no terminator", "[a. b|.]"],
    ["blank line", "a。\n|\nb"],
  ])("%s", (_name, marked) => {
    const { text, pos, want } = parse(marked);
    expect(sentenceBounds(text, pos)).toEqual(want);
  });

  // The greedy definition, scanned from the line start: the spans sentenceBounds must reproduce.
  function referenceSentences(line: string): Span[] {
    const out: Span[] = [];
    const isT = (c: string) => "。！？!?；;…".includes(c);
    const isC = (c: string) => "”\"』」)）".includes(c);
    let from = 0;
    while (from < line.length) {
      let i = from;
      while (i < line.length && !isT(line[i]!)) i++;
      while (i < line.length && isT(line[i]!)) i++;
      while (i < line.length && isC(line[i]!)) i++;
      out.push({ from, to: i });
      from = i;
    }
    return out;
  }

  it("agrees with a whole-line scan at every position of random lines", () => {
    const alphabet = "ab 。？!…”」）";
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    for (let n = 0; n < 300; n++) {
      const line = Array.from({ length: 1 + (next() % 14) }, () => alphabet[next() % alphabet.length]).join("");
      if (line.trim() === "") continue;
      const spans = referenceSentences(line);
      for (let pos = 0; pos <= line.length; pos++) {
        const want = spans.find((s) => s.from <= pos && pos <= s.to)!;
        expect(sentenceBounds(line, pos), `${JSON.stringify(line)} at ${pos}`).toEqual(want);
      }
    }
  });
});
