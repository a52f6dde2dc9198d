import { EditorState } from "@codemirror/state";
import type { DecorationSet } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { blockDecorations, blockField, scanBlocks } from "./blocks";
import type { BlockHost } from "./blocks";
import { DiagramWidget } from "./diagram-widget";
import { mdState, rows } from "./testkit";
import { EmbedCardWidget, ImageWidget } from "./widgets";

const ID = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
const host: BlockHost = {
  nodeMap: () => new Map([[ID, { title: "论点甲", body: "\n  甲的正文。\n\n" }]]),
  docFolder: () => "/home/w/book",
  assetUrl: (path) => `asset://local${path}`,
};

const MERMAID = "```mermaid\ngraph TD\n  A --> B\n```";
const TABLE = "| a | b |\n|---|--:|\n| 1 | 2 |";

function widgets(state: EditorState, set: DecorationSet) {
  return rows(state, set).map((r) => r.what);
}

describe("scanBlocks", () => {
  it("finds images, diagram fences and tables", () => {
    const s = mdState(`![图](a.png) and ![](vx://${ID})\n\n${MERMAID}\n\n\`\`\`d2\nx -> y\n\`\`\`\n\n${TABLE}\n`);
    const found = scanBlocks(s).map((b) => (b.kind === "image" ? [b.kind, b.alt, b.address] : b.kind === "diagram" ? [b.kind, b.syntax, b.code] : [b.kind]));
    expect(found).toEqual([
      ["image", "图", "a.png"],
      ["image", "", `vx://${ID}`],
      ["diagram", "mermaid", "graph TD\n  A --> B"],
      ["diagram", "d2", "x -> y"],
      ["table"],
    ]);
  });

  it.each([
    ["a blank mermaid fence", "```mermaid\n   \n```"],
    ["an empty d2 fence", "```d2\n```"],
    ["an unclosed fence", "```mermaid\ngraph TD"],
    ["another language", "```js\nlet a\n```"],
    ["an image inside code", "```\n![a](b.png)\n```\n\n`![a](b.png)`"],
    ["a table inside a quote", "> | a |\n> |---|"],
  ])("skips %s", (_, doc) => {
    expect(scanBlocks(mdState(doc))).toEqual([]);
  });

  it("finds images inside lists, quotes, headings and emphasis", () => {
    const doc = "- ![a](1.png)\n\n> ![b](2.png)\n\n# ![c](3.png)\n\n**![d](4.png)**";
    expect(scanBlocks(mdState(doc)).map((b) => (b.kind === "image" ? b.alt : ""))).toEqual(["a", "b", "c", "d"]);
  });
});

describe("blockDecorations", () => {
  const build = (doc: string) => {
    const s = mdState(doc);
    return { s, set: blockDecorations(s, scanBlocks(s), host) };
  };

  it("replaces an untouched table and diagram by their drawings, whole lines", () => {
    const { s, set } = build(`${TABLE}\n\n${MERMAID}\n\n‸`);
    const rs = rows(s, set);
    expect(rs.map((r) => [r.what, r.text])).toEqual([
      ["block:TableWidget", TABLE],
      ["block:DiagramWidget", MERMAID],
    ]);
  });

  it("shows a touched table as text", () => {
    const { s, set } = build(`| a‸ | b |\n|---|---|\n| 1 | 2 |\n\nend`);
    expect(widgets(s, set)).toEqual([]);
  });

  it("draws a touched diagram below its fence", () => {
    const { s, set } = build("```mermaid\ngraph‸ TD\n```\n\nafter");
    const [r] = rows(s, set);
    expect(r?.what).toBe("block:DiagramWidget");
    expect(r?.from).toBe(r?.to);
    expect(r?.from).toBe(s.doc.line(3).to);
  });

  it("shows an embed card below an untouched node embed, with the target's title and trimmed body", () => {
    const { s, set } = build(`前文 ![甲](vx://${ID}) 后文\n\n‸`);
    const found: EmbedCardWidget[] = [];
    set.between(0, s.doc.length, (from, _to, d) => {
      expect(from).toBe(s.doc.line(1).to);
      found.push(d.spec.widget as EmbedCardWidget);
    });
    expect(found.map((w) => w.card)).toEqual([{ id: ID, title: "论点甲", body: "甲的正文。" }]);
  });

  it("hides the card while the embed is touched, and marks a missing target", () => {
    const touched = build(`![甲](vx://${ID}‸)`);
    expect(widgets(touched.s, touched.set)).toEqual([]);
    const { s, set } = build("![乙](vx://01ARZ3NDEKTSV4RRFFQ69G5FAW)\n\n‸");
    set.between(0, s.doc.length, (_f, _t, d) => {
      expect((d.spec.widget as EmbedCardWidget).card.title).toBeNull();
    });
  });

  it.each([
    ["https://x.org/a.png", "https://x.org/a.png"],
    ["pics/a%20b.png", "asset://local/home/w/book/pics/a b.png"],
    ["../a.png", "asset://local/home/w/a.png"],
    ["/tmp/a.png", "asset://local/tmp/a.png"],
  ])("shows a picture for %j, touched or not", (address, src) => {
    for (const doc of [`![x](${address})\n\n‸`, `![x](${address}‸)`]) {
      const { s, set } = build(doc);
      const srcs: string[] = [];
      set.between(0, s.doc.length, (_f, _t, d) => void srcs.push((d.spec.widget as ImageWidget).src));
      expect(srcs).toEqual([src]);
    }
  });
});

describe("blockField", () => {
  const field = blockField(host);
  const diagramAt = (s: EditorState) => {
    const found: { from: number; widget: DiagramWidget }[] = [];
    s.field(field).decorations.between(0, s.doc.length, (from, _to, d) => void found.push({ from, widget: d.spec.widget as DiagramWidget }));
    return found;
  };

  it("moves the diagram with an edit before it and keeps an equal widget", () => {
    const s = mdState(`intro\n\n${MERMAID}\n`, { anchor: 0 }, field);
    const after = s.update({ changes: { from: 0, insert: "更多的引言。" } }).state;
    const [was] = diagramAt(s);
    const [now] = diagramAt(after);
    expect(now?.from).toBe((was?.from ?? 0) + "更多的引言。".length);
    expect(was && now?.widget.eq(was.widget)).toBe(true);
  });

  it("redraws when the code changes", () => {
    const s = mdState(`${MERMAID}\n\nend`, { anchor: 0 }, field);
    const [was] = diagramAt(s);
    const at = s.doc.toString().indexOf("B");
    const [now] = diagramAt(s.update({ changes: { from: at, to: at + 1, insert: "C" }, selection: { anchor: s.doc.length } }).state);
    expect(was && now?.widget.eq(was.widget)).toBe(false);
  });

  it("follows a fence whose end was deleted over the blocks after it", () => {
    const doc = "```js\nlet a\n```\n\n![x](a.png)\n\n| a |\n|---|\n\nend";
    const s = mdState(doc, { anchor: doc.length }, field);
    expect(s.field(field).blocks.map((b) => b.kind)).toEqual(["image", "table"]);
    const close = doc.indexOf("```", 3);
    const after = s.update({ changes: { from: close, to: close + 3 } }).state;
    expect(after.field(field).blocks).toEqual([]);
  });

  it("turns a table back into text when the cursor moves into it", () => {
    const s = mdState(`${TABLE}\n\nend‸`, null, field);
    expect(widgets(s, s.field(field).decorations)).toEqual(["block:TableWidget"]);
    const inside = s.update({ selection: { anchor: 3 } }).state;
    expect(widgets(inside, inside.field(field).decorations)).toEqual([]);
  });
});
