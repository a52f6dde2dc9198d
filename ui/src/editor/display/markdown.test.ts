import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { displayDecorations } from "./markdown";
import { having, mdState, rows } from "./testkit";
import type { Row } from "./testkit";

/** Decorations for the whole of `doc` ("‸" is the cursor; the default is an empty last line). */
function build(doc: string): Row[] {
  const s = mdState(doc.includes("‸") ? doc : `${doc}\n\n‸`);
  return rows(s, displayDecorations(s, [{ from: 0, to: s.doc.length }]));
}
const hiddenText = (rs: Row[]) => having(rs, "hide").map((r) => r.text);
const lineClasses = (rs: Row[]) => having(rs, "line:").map((r) => r.what.slice(5));

describe("display away from the cursor", () => {
  it.each([
    ["# Title", ["# "]],
    ["### Title ###", ["### ", "###"]],
    ["> a\n> b", ["> ", "> "]],
    ["*em* **st** ~~del~~ `code`", ["*", "*", "**", "**", "~~", "~~", "`", "`"]],
    ['[text](http://x.org "title")', ["[", '](http://x.org "title")']],
    ["![alt](pic.png)", ["![", "](pic.png)"]],
    ["[text][ref]", []],
    ["see [^1] here", []],
    ["[a]\n\n[a]: http://x.org", []],
    ["<http://x.org> and https://y.org", []],
    ["```\n# not a heading\n*x*\n```", []],
  ])("%j hides %j", (doc, hidden) => {
    expect(hiddenText(build(doc))).toEqual(hidden);
  });

  it.each([
    ["# One", "cm-md-h1"],
    ["## Two", "cm-md-h2"],
    ["### Three", "cm-md-h3"],
    ["#### Four", "cm-md-h4"],
    ["##### Five", "cm-md-h4"],
    ["###### Six", "cm-md-h4"],
    ["Setext\n===", "cm-md-h1"],
  ])("%j is styled %s", (doc, cls) => {
    expect(lineClasses(build(doc))).toEqual([cls]);
  });

  it("styles every quoted line, marks the first and last, and the attribution", () => {
    expect(lineClasses(build("> 第一行\n> 第二行\n> —— 鲁迅"))).toEqual([
      "cm-md-quote cm-md-quote-first",
      "cm-md-quote",
      "cm-md-quote cm-md-quote-last cm-md-quote-attr",
    ]);
  });

  it("styles a nested quote once, as part of the outer one", () => {
    expect(lineClasses(build("> a\n> > b\n> c"))).toHaveLength(3);
  });

  it.each([
    ["- a", "widget:BulletWidget"],
    ["* a", "widget:BulletWidget"],
    ["+ a", "widget:BulletWidget"],
    ["1. a", "cm-md-listmark"],
    ["---", "widget:RuleWidget"],
    ["***", "widget:RuleWidget"],
  ])("%j draws its mark as %s", (doc, what) => {
    const r = build(doc).find((x) => x.from === 0 && x.to > 0);
    expect(r?.what).toBe(what);
  });

  it("styles strong, emphasis, strike, code, link and address", () => {
    const classes = build("**b** *i* ~~s~~ `c` [l](u) <http://x.org>").filter((r) => r.what.startsWith("cm-md"));
    expect(classes.map((r) => [r.what, r.text])).toEqual(
      expect.arrayContaining([
        ["cm-md-strong", "**b**"],
        ["cm-md-em", "*i*"],
        ["cm-md-strike", "~~s~~"],
        ["cm-md-code", "`c`"],
        ["cm-md-link", "l"],
        ["cm-md-url", "http://x.org"],
      ]),
    );
  });

  it("hides a node link's syntax but leaves its style to the link layer", () => {
    const rs = build("[论点](vx://01ARZ3NDEKTSV4RRFFQ69G5FAV?rel=sup)");
    expect(hiddenText(rs)).toEqual(["[", "](vx://01ARZ3NDEKTSV4RRFFQ69G5FAV?rel=sup)"]);
    expect(having(rs, "cm-md-link")).toEqual([]);
  });

  it("styles each line of a code block and its fence marks", () => {
    const rs = build("```js\nlet a = 1;\n```");
    expect(lineClasses(rs)).toEqual(["cm-md-codeblock cm-md-codeblock-first", "cm-md-codeblock", "cm-md-codeblock cm-md-codeblock-last"]);
    expect(having(rs, "cm-md-fence").map((r) => r.text)).toEqual(["```", "js", "```"]);
  });
});

describe("display near the selection", () => {
  it.each([
    ["# Ti‸tle"],
    ["# Title‸"],
    ["> quote‸"],
    ["- it‸em"],
    ["-‸--"],
    ["*em*  and more text‸"],
    ["[link](http://x.org)   more‸"],
    ["‸`code`"],
  ])("%j stays raw: the cursor shares its line", (doc) => {
    const rs = build(doc);
    expect(hiddenText(rs)).toEqual([]);
    expect(having(rs, "widget:")).toEqual([]);
  });

  it("hides marks on other lines than the cursor's", () => {
    expect(hiddenText(build("*a*\n\nplain‸\n\n*b*"))).toEqual(["*", "*", "*", "*"]);
  });

  it("keeps a span raw when a selection from another line reaches into it", () => {
    const s = mdState("intro\n\n**bold** and *em*", { anchor: 2, head: 10 });
    const rs = rows(s, displayDecorations(s, [{ from: 0, to: s.doc.length }]));
    expect(hiddenText(rs)).toEqual([]);
  });

  it("treats every selection range on its own", () => {
    const doc = "*a*\n\n*b*\n\n*c*";
    const multi = EditorState.create({
      doc,
      selection: EditorSelection.create([EditorSelection.cursor(0), EditorSelection.cursor(11)]),
      extensions: [markdown({ base: markdownLanguage }), EditorState.allowMultipleSelections.of(true)],
    });
    const rs = rows(multi, displayDecorations(multi, [{ from: 0, to: doc.length }]));
    expect(having(rs, "hide").map((r) => r.from)).toEqual([5, 7]);
  });
});

describe("visible ranges", () => {
  const doc = Array.from({ length: 200 }, (_, i) => `## Heading ${i}\n\n*para* ${i}\n`).join("\n");

  it("decorates only inside the given ranges", () => {
    const s = mdState(doc, { anchor: 0 });
    const ranges = [
      { from: s.doc.line(100).from, to: s.doc.line(120).to },
      { from: s.doc.line(400).from, to: s.doc.line(410).to },
    ];
    const rs = rows(s, displayDecorations(s, ranges));
    expect(rs.length).toBeGreaterThan(0);
    for (const r of rs) expect(ranges.some((g) => r.from >= g.from && r.to <= g.to)).toBe(true);
  });

  it("styles only the visible lines of a long quote", () => {
    const quote = Array.from({ length: 50 }, (_, i) => `> 第${i}行`).join("\n");
    const s = mdState(`${quote}\n\n‸`);
    const rs = rows(s, displayDecorations(s, [{ from: s.doc.line(10).from, to: s.doc.line(12).to }]));
    expect(lineClasses(rs)).toEqual(["cm-md-quote", "cm-md-quote", "cm-md-quote"]);
  });
});
