import { describe, expect, it } from "vitest";
import { extractLevel, extractSource, extractText } from "./extract";

describe("extractSource", () => {
  it("takes the selection as it is", () => {
    expect(extractSource("ab cd ef", 3, 5)).toEqual({ from: 3, to: 5, text: "cd" });
  });

  it("accepts a backwards selection", () => {
    expect(extractSource("ab cd ef", 5, 3)).toEqual({ from: 3, to: 5, text: "cd" });
  });

  it("takes the paragraph around an empty selection", () => {
    const text = "one\n\ntwo\nlines\n\nthree";
    expect(extractSource(text, 7, 7)).toEqual({ from: 5, to: 14, text: "two\nlines" });
  });

  it("gives an empty source on a blank line", () => {
    expect(extractSource("a\n\n\nb", 3, 3).text).toBe("");
  });
});

describe("extractLevel", () => {
  it.each([
    [2, 4, 4],
    [2, null, 3],
    [6, null, 7],
    [1, 6, 6],
  ])("node level %i, last child %s → %i", (node, child, want) => expect(extractLevel(node, child)).toBe(want));
});

describe("extractText", () => {
  // "[" and "]" mark the source in the input.
  function run(marked: string, level: number, title: string): string {
    const from = marked.indexOf("[");
    const to = marked.indexOf("]") - 1;
    return extractText(marked.replace(/[[\]]/g, ""), { from, to }, level, title);
  }

  it.each([
    ["middle paragraph", "intro\n\n[  moved text \n]\n\n  outro  \n", "intro\n\noutro\n\n## T\n\nmoved text\n"],
    ["first paragraph", "[moved]\n\nrest\n", "rest\n\n## T\n\nmoved\n"],
    ["last paragraph", "rest  \n\n[moved]", "rest\n\n## T\n\nmoved\n"],
    ["the whole body", "[all of it]", "## T\n\nall of it\n"],
    ["part of a line joins the halves with a blank line", "ab[cd]ef", "ab\n\nef\n\n## T\n\ncd\n"],
    ["ideographic spaces are trimmed too", "\u3000前\u3000[\u3000中\u3000]\u3000后\u3000", "\u3000前\n\n后\n\n## T\n\n中\n"],
  ])("%s", (_name, marked, want) => expect(run(marked, 2, "T")).toBe(want));

  it("trims the title and repeats the mark level times", () => {
    expect(run("[x]", 5, "  标题\u3000")).toBe("##### 标题\n\nx\n");
  });
});
