import { describe, expect, it } from "vitest";
import { fill, lookupIn } from "./lookup";

describe("lookup", () => {
  const cases: { name: string; lang: "zh" | "en"; key: string; values?: Record<string, string | number>; want: string }[] = [
    { name: "active language", lang: "en", key: "cmd.save", want: "Save" },
    { name: "Chinese table", lang: "zh", key: "cmd.save", want: "保存" },
    { name: "unknown key shows itself", lang: "en", key: "cmd.nope", want: "cmd.nope" },
    { name: "fills placeholders", lang: "zh", key: "notice.zoom", values: { pct: 120 }, want: "界面缩放 120%" },
    { name: "keeps a missing placeholder", lang: "en", key: "notice.saveFailed", want: "Save failed: {err}" },
    {
      name: "fills every occurrence and line breaks survive",
      lang: "en", key: "notice.keptAsideMaterials", values: { path: "/a.md", materialsPath: "/a.materials.json" },
      want: "The previous conflict is still unanswered.\nDocument recovery: /a.md\nRecovery details and any unsaved material fields: /a.materials.json",
    },
  ];
  for (const c of cases) {
    it(c.name, () => expect(lookupIn(c.lang, c.key, c.values)).toBe(c.want));
  }

  it("fills only names it was given, leaving other braces alone", () => {
    expect(fill("{a} {b} {} {a}", { a: "x" })).toBe("x {b} {} x");
    expect(fill("{constructor}", {})).toBe("{constructor}");
  });
});
