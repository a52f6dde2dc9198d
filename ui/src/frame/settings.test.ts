import { describe, expect, it } from "vitest";
import { memoryStore, Settings } from "./settings";

const withStored = (entries: Record<string, string>, browserLanguage = "en-US") => {
  const store = memoryStore();
  for (const [k, v] of Object.entries(entries)) store.setItem(`plumeo:${k}`, v);
  return new Settings(store, browserLanguage);
};

describe("settings read within their bounds", () => {
  it.each([
    ["zoom", "2", 1], ["zoom", "abc", 1], ["zoom", "", 1], ["zoom", "0.7", 0.7], ["zoom", "1.6", 1.6],
    ["paneRatio", "80", 50], ["paneRatio", "25", 25], ["paneRatio", "33.5", 50], ["paneRatio", "x", 50],
  ] as const)("%s=%s reads %s", (key, value, want) => {
    const s = withStored({ [key]: value });
    expect(key === "zoom" ? s.zoom : s.paneRatio).toBe(want);
  });

  it.each([
    ["zh-CN", "zh"], ["ZH-tw", "zh"], ["zh", "zh"], ["en-GB", "en"], ["fr", "en"], ["", "en"],
  ])("without a stored language, browser %s gives %s", (browser, want) => {
    expect(withStored({}, browser).lang).toBe(want);
  });

  it("prefers a stored language and ignores a damaged one", () => {
    expect(withStored({ lang: "en" }, "zh-CN").lang).toBe("en");
    expect(withStored({ lang: "de" }, "zh-CN").lang).toBe("zh");
  });

  it("reads flags and choices with their defaults", () => {
    const s = withStored({ vim: "1", structView: "tree", panelScope: "subtree", "discussion-drafts": "[1]" });
    expect([s.vim, s.liveFix, s.structView, s.panelScope, s.pasteSource]).toEqual([true, false, "outline", "subtree", "pasted-ai"]);
    expect(s.discussionDrafts).toEqual({});
  });
});

describe("recent documents", () => {
  it("drops entries without a string path and never holds more than 9", () => {
    const stored = [{ path: "/a.md", name: "a.md" }, { name: "x" }, 3, { path: 5 }, ...Array.from({ length: 12 }, (_, i) => ({ path: `/f${i}.md` }))];
    const s = withStored({ recent: JSON.stringify(stored) });
    expect(s.recent).toHaveLength(9);
    expect(s.recent[0]).toEqual({ path: "/a.md", name: "a.md" });
    expect(s.recent[1]).toEqual({ path: "/f0.md", name: "f0.md" });
  });

  it("puts an opened document first, once, and makes it the last file", () => {
    const s = withStored({});
    for (let i = 0; i < 12; i++) s.recordOpened(`/d/${i}.md`);
    s.recordOpened("/d/5.md");
    expect(s.recent.map((e) => e.name)).toEqual(["5.md", "11.md", "10.md", "9.md", "8.md", "7.md", "6.md", "4.md", "3.md"]);
    expect(s.lastFile).toBe("/d/5.md");
  });

  it("forgetting the last file also clears the resume action", () => {
    const s = withStored({});
    s.recordOpened("/d/a.md");
    s.forget("/d/a.md");
    expect(s.lastFile).toBeNull();
    expect(s.recent).toEqual([]);
  });

  it("remembers where the writer was only for documents the start page offers", () => {
    const s = withStored({ positions: '{"/d/a.md": {"node": "X", "mode": "sideways"}, "/d/b.md": 3}' });
    expect(s.position("/d/a.md")).toBeNull();
    s.recordOpened("/d/a.md");
    s.setPosition("/d/a.md", { node: "N1", mode: "write" });
    s.setPosition("/d/never-opened.md", { node: "N2", mode: "structure" });
    expect(s.position("/d/a.md")).toEqual({ node: "N1", mode: "write" });
    expect(s.position("/d/never-opened.md")).toBeNull();
    // A document pushed off the recent list takes its position with it.
    for (let i = 0; i < 9; i++) s.recordOpened(`/d/${i}.md`);
    s.setPosition("/d/8.md", { node: "N3", mode: "structure" });
    expect(s.position("/d/a.md")).toBeNull();
    s.forget("/d/8.md");
    expect(s.position("/d/8.md")).toBeNull();
  });
});
