import { describe, expect, it } from "vitest";
import { bars, labelOf, ownShare } from "./model";

describe("provenance chart", () => {
  it("names every source the journal may hold", () => {
    const cases: [string, string][] = [
      ["typed-self", "prov.typed-self"], ["pasted-ai", "prov.pasted-ai"], ["pasted-human", "prov.pasted-human"],
      ["pasted-reference", "prov.pasted-reference"], ["pasted-external", "prov.pasted-external"],
      ["moved-self", "prov.moved-self"], ["distilled", "prov.distilled"], ["captured", "prov.captured"],
      ["dictated-self", "prov.dictated"], ["dictated-other", "prov.dictated"], ["telepathy", "prov.other"],
    ];
    for (const [source, key] of cases) expect(labelOf(source), source).toBe(key);
  });

  it("puts the writer's typing first even when smaller, folds dictation, drops empty sources", () => {
    expect(bars({ "pasted-ai": 90, "typed-self": 10, "dictated-self": 3, "dictated-x": 4, captured: 0 })).toEqual([
      { key: "prov.typed-self", chars: 10, own: true },
      { key: "prov.pasted-ai", chars: 90, own: false },
      { key: "prov.dictated", chars: 7, own: false },
    ]);
  });

  it("tells the writer's share, and nothing of nothing", () => {
    expect(ownShare({ total: 30, skipped: 0, bySource: { "typed-self": 20, "pasted-ai": 10 }, byDay: [] })).toBe(67);
    expect(ownShare({ total: 0, skipped: 2, bySource: {}, byDay: [] })).toBe(0);
  });
});
