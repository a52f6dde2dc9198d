// @vitest-environment happy-dom
import { EditorState, type Transaction } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { ledgerEvent } from "../editor/ledger";
import { applicable, applyCorrections } from "./corrections";
import type { Flag } from "./flags";

const flag = (from: number, text: string, kind = "zh"): Flag => ({
  from, to: from + text.length, text, kind, suggestions: [], note: null, key: `${kind}:${text}`,
});

function viewOf(doc: string) {
  const seen: Transaction[] = [];
  const view = new EditorView({
    state: EditorState.create({ doc, extensions: EditorView.updateListener.of((u) => seen.push(...u.transactions)) }),
  });
  return { view, seen };
}

describe("applicable", () => {
  const text = "他做为代表发言，teh end";
  const cases: [string, Flag, boolean][] = [
    ["the text still there", flag(1, "做为"), true],
    ["the text changed since the check", flag(1, "作为"), false],
    ["the range runs past the end", flag(text.length - 1, "dx"), false],
  ];
  it.each(cases)("%s", (_name, f, kept) => {
    expect(applicable(text, [{ flag: f, replacement: "x" }])).toHaveLength(kept ? 1 : 0);
  });

  it("sorts by position and leaves out a range overlapping an earlier one", () => {
    const pairs = [
      { flag: flag(8, "teh", "spell"), replacement: "the" },
      { flag: flag(1, "做为"), replacement: "作为" },
      { flag: flag(2, "为代"), replacement: "??" },
    ];
    expect(applicable(text, pairs).map((p) => p.flag.from)).toEqual([1, 8]);
  });
});

describe("applyCorrections", () => {
  it("applies every fitting pair in one transaction recorded as one correct event", () => {
    const { view, seen } = viewOf("他做为代表发言，teh end，再接再励");
    const applied = applyCorrections(
      view,
      [
        { flag: flag(16, "再接再励"), replacement: "再接再厉" },
        { flag: flag(8, "teh", "spell"), replacement: "the" },
        { flag: flag(1, "作为"), replacement: "x" },
        { flag: flag(1, "做为"), replacement: "作为" },
      ],
      "live",
    );
    expect(applied.map((f) => f.text)).toEqual(["做为", "teh", "再接再励"]);
    expect(view.state.doc.toString()).toBe("他作为代表发言，the end，再接再厉");
    expect(seen).toHaveLength(1);
    const ev = ledgerEvent(seen[0] as Transaction, "N1", false, 5);
    expect(ev).toEqual({
      ev: "correct", ts: 5, node: "N1", batch: "live",
      entries: [
        { from: "做为", to: "作为", by: "table" },
        { from: "teh", to: "the", by: "system" },
        { from: "再接再励", to: "再接再厉", by: "table" },
      ],
    });
  });

  it("changes nothing when the writer changed the word", () => {
    const { view, seen } = viewOf("他作为代表发言");
    expect(applyCorrections(view, [{ flag: flag(1, "做为"), replacement: "作为" }], "b")).toEqual([]);
    expect(seen).toHaveLength(0);
  });
});
