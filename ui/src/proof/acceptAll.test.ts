import { describe, expect, it } from "vitest";
import { planAll, wordsIn } from "./acceptAll";
import type { Pair } from "./corrections";

const pair = (text: string, kind = "spell"): Pair => ({
  flag: { from: 0, to: text.length, text, kind, suggestions: ["x"], note: null, key: `${kind}:${text}` },
  replacement: "x",
});

describe("accept all", () => {
  const elsewhere = ["Superblocks", "Each neighbourhood here, and the city’s superilles.", "co-op neighbourhoods"];
  const cases: readonly [string, Pair, "change" | "name" | "kept"][] = [
    ["a plain typo is changed", pair("teh"), "change"],
    ["a word in capitals is a name", pair("Eixample"), "name"],
    ["a word used in another section was kept there", pair("neighbourhood"), "kept"],
    ["kept whatever its case, here in a title", pair("superblocks"), "kept"],
    ["a word that only appears inside a longer one is not kept", pair("neighbour"), "change"],
    ["a word after a curly apostrophe is part of another word", pair("s"), "change"],
    ["confusion-table findings are changed even when used elsewhere", pair("Each", "zh"), "change"],
  ];
  it.each(cases)("%s", (_name, p, want) => {
    const plan = planAll([p], elsewhere);
    const got = plan.change.length === 1 ? "change" : plan.held[0]?.why;
    expect(got).toBe(want);
  });

  it("keeps the findings' order within each group", () => {
    const plan = planAll([pair("teh"), pair("Eixample"), pair("recieve"), pair("neighbourhood")], elsewhere);
    expect(plan.change.map((p) => p.flag.text)).toEqual(["teh", "recieve"]);
    expect(plan.held.map((h) => [h.pair.flag.text, h.why])).toEqual([["Eixample", "name"], ["neighbourhood", "kept"]]);
  });

  it("finds words as whole words, and regular-expression characters literally", () => {
    expect(wordsIn(["a (b) c.d", "naïve"], new Set(["b", "c.d", "naïve"]))).toEqual(new Set(["b", "c.d", "naïve"]));
    expect(wordsIn(["cxd"], new Set(["c.d"]))).toEqual(new Set());
    expect(wordsIn([], new Set())).toEqual(new Set());
  });
});
