import { Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { focusDecorations, focusSpan, outside } from "./focus";

const doc = (s: string) => Text.of(s.split("\n"));
const kept = (s: string, pos: number, mode: "para" | "sent") => {
  const span = focusSpan(doc(s), pos, mode);
  return s.slice(span.from, span.to);
};

describe("focusSpan", () => {
  const text = "第一段。\n\n第二段第一句。第二句！\n第三行\n\n第三段";

  it.each([
    [0, "para", "第一段。"],
    [8, "para", "第二段第一句。第二句！\n第三行"],
    [text.indexOf("第三行") + 1, "para", "第二段第一句。第二句！\n第三行"],
    [8, "sent", "第二段第一句。"],
    [text.indexOf("第二句") + 1, "sent", "第二句！"],
    [text.indexOf("第三行") + 2, "sent", "第三行"],
    [text.length, "para", "第三段"],
  ] as const)("at %i in %s mode keeps %j", (pos, mode, want) => {
    expect(kept(text, pos, mode)).toBe(want);
  });

  it("keeps nothing on a blank line", () => {
    const span = focusSpan(doc(text), 5, "para");
    expect(span.from).toBe(span.to);
  });

  it("finds the paragraph in a long body without reading all of it", () => {
    const far = "远处的段落。".repeat(20_000);
    const s = `${far}\n\n开头。这里\n\n${far}`;
    expect(kept(s, far.length + 2 + 3, "para")).toBe("开头。这里");
    expect(kept(s, far.length + 2 + 4, "sent")).toBe("这里");
  });

  it("keeps a paragraph longer than its reading window whole near the cursor", () => {
    const line = "句子。".repeat(40_000);
    const span = focusSpan(doc(`${line}\n\nnext`), 60_000, "para");
    expect(span).toEqual({ from: 0, to: line.length });
  });
});

describe("outside", () => {
  it.each([
    [[{ from: 0, to: 100 }], { from: 10, to: 20 }, [{ from: 0, to: 10 }, { from: 20, to: 100 }]],
    [[{ from: 30, to: 40 }], { from: 10, to: 20 }, [{ from: 30, to: 40 }]],
    [[{ from: 12, to: 18 }], { from: 10, to: 20 }, []],
    [[{ from: 0, to: 15 }, { from: 50, to: 60 }], { from: 10, to: 55 }, [{ from: 0, to: 10 }, { from: 55, to: 60 }]],
    [[{ from: 0, to: 10 }], { from: 5, to: 5 }, [{ from: 0, to: 5 }, { from: 5, to: 10 }]],
  ])("%j outside %j", (ranges, keep, want) => {
    expect(outside(ranges, keep)).toEqual(want);
  });
});

describe("focusDecorations", () => {
  it("dims nothing when focus view is off", () => {
    expect(focusDecorations(doc("a\n\nb"), 0, "off", [{ from: 0, to: 4 }])).toEqual([]);
  });

  it("dims only within the visible ranges", () => {
    const d = doc("甲。\n\n乙。\n\n丙。");
    const spans = focusDecorations(d, 4, "para", [{ from: 0, to: 9 }]).map((r) => [r.from, r.to]);
    expect(spans).toEqual([
      [0, 4],
      [6, 9],
    ]);
  });
});
