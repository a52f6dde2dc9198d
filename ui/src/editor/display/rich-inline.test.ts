import { describe, expect, it } from "vitest";
import { nodeLinkClass, richInlineDecorations } from "./rich-inline";
import { having, mdState, rows } from "./testkit";
import type { Row } from "./testkit";

const ID = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
const nodes = new Map([[ID, { title: "论点甲", body: "正文" }]]);

function build(doc: string): Row[] {
  const s = mdState(doc.includes("‸") ? doc : `${doc}\n\n‸`);
  return rows(s, richInlineDecorations(s, [{ from: 0, to: s.doc.length }], nodes));
}

describe("footnotes", () => {
  it("hides the brackets of a reference away from the cursor", () => {
    const rs = build("正文[^1]。");
    expect(having(rs, "hide").map((r) => r.text)).toEqual(["[^", "]"]);
    expect(having(rs, "cm-fn-ref").map((r) => r.text)).toEqual(["1"]);
  });

  it.each([
    ["a Chinese full stop", "正文。[^1]后文", "。[^1]"],
    ["a letter", "word[^n] next", "d[^n]"],
    ["a character outside the BMP", "𠀀[^1]", "𠀀[^1]"],
    ["two references in a row", "句。[^1][^2]", "。[^1]|][^2]"],
  ])("keeps a reference with the character before it: %s", (_name, doc, kept) => {
    expect(having(build(doc), "cm-fn-keep").map((r) => r.text).join("|")).toBe(kept);
  });

  it.each([["at the line's start", "[^1] 开头"], ["after a blank", "text [^1]"], ["on a definition", "[^1]: 出处"]])(
    "keeps nothing together %s",
    (_name, doc) => expect(having(build(doc), "cm-fn-keep")).toEqual([]),
  );

  it("shows the brackets when the cursor is on the line", () => {
    const rs = build("正文[^1]。‸");
    expect(having(rs, "hide")).toEqual([]);
    expect(having(rs, "cm-fn-ref").map((r) => r.text)).toEqual(["1"]);
  });

  it("styles a definition line and its label", () => {
    const rs = build("[^1]: 出处");
    expect(having(rs, "line:").map((r) => r.what)).toEqual(["line:cm-fn-def cm-fn-group"]);
    expect(having(rs, "cm-fn-label").map((r) => r.text)).toEqual(["1"]);
    expect(having(rs, "hide").map((r) => r.text)).toEqual(["[^", "]"]);
  });

  it("starts a new group after more than two lines without a definition", () => {
    const doc = "[^1]: a\n[^2]: b\n\n[^3]: c\n\n\n[^4]: d";
    const groups = having(build(doc), "line:").map((r) => r.what.includes("cm-fn-group"));
    expect(groups).toEqual([true, false, false, true]);
  });

  it("looks behind the visible range for the previous definition", () => {
    const s = mdState("[^1]: a\n\n[^2]: b\n\n‸");
    const rs = rows(s, richInlineDecorations(s, [{ from: s.doc.line(3).from, to: s.doc.line(3).to }], nodes));
    expect(having(rs, "line:").map((r) => r.what)).toEqual(["line:cm-fn-def"]);
  });

  it.each(["`[^1] TK(x)`", "```\n[^1] TK(x)\n```", "    [^1]: TK(x)"])("leaves code alone: %j", (doc) => {
    expect(build(doc)).toEqual([]);
  });
});

describe("placeholders", () => {
  it("highlights each TK(…)", () => {
    expect(having(build("先写TK(核对年份)，再写TK()。"), "cm-tk").map((r) => r.text)).toEqual(["TK(核对年份)", "TK()"]);
  });
  it("highlights on the cursor line too", () => {
    expect(having(build("TK(x)‸"), "cm-tk")).toHaveLength(1);
  });
});

describe("node links", () => {
  it.each([
    [`[甲](vx://${ID})`, "cm-vx-link cm-vx-link-ref"],
    [`[甲](vx://${ID}?rel=sup)`, "cm-vx-link cm-vx-link-sup"],
    [`[甲](vx://${ID}?rel=but)`, "cm-vx-link cm-vx-link-but"],
    [`[甲](vx://${ID}?rel=other)`, "cm-vx-link cm-vx-link-ref"],
    [`![甲](vx://${ID})`, "cm-vx-link cm-vx-link-embed"],
    [`[甲](vx://${ID.toLowerCase()})`, "cm-vx-link cm-vx-link-ref"],
    ["[乙](vx://01ARZ3NDEKTSV4RRFFQ69G5FAW)", "cm-vx-link cm-vx-link-ref cm-vx-link-dangling"],
  ])("%j is styled %j", (doc, cls) => {
    const rs = having(build(doc), "cm-vx-link");
    expect(rs.map((r) => [r.what, r.text])).toEqual([[cls, doc]]);
  });

  it.each(["[a](vx://short)", `[a](vx://${ID}#x)`, "[a](http://x.org)"])("ignores an ordinary address: %j", (doc) => {
    expect(having(build(doc), "cm-vx-link")).toEqual([]);
  });

  it("drops the relation of an embed", () => {
    expect(nodeLinkClass(true, "sup")).toBe("cm-vx-link cm-vx-link-embed");
  });
});
