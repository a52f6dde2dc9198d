import { describe, expect, it } from "vitest";
import type { MaterialMeta } from "../bridge/types";
import { anchorCounts, listFor, metaLine, nextScope, selectionIn, sizeText, type ListTree } from "./listing";

// root ─ a ─ a1
//      └ b
const ORDER = ["root", "a", "a1", "b"];
const PARENT: Record<string, string> = { a: "root", a1: "a", b: "root" };
const TITLES: Record<string, string> = { root: "doc", a: "Alpha", a1: "Alpha one", b: "Beta" };
const tree: ListTree = {
  pos: (id) => ORDER.indexOf(id),
  within: (id, top) => {
    for (let at: string | undefined = id; at !== undefined; at = PARENT[at]) if (at === top) return true;
    return false;
  },
  titleOf: (id) => TITLES[id],
};

function item(id: string, anchor: string, updatedAt: string, over: Partial<MaterialMeta> = {}): MaterialMeta {
  return {
    id, kind: "quote", anchor, anchorTitle: "old title", updatedAt, note: null, title: id, detail: null,
    url: null, mode: null, live: null, turns: null, mime: null, bytes: null, blobPath: null, ...over,
  };
}

const ALL = [
  item("gone-new", "deleted", "2026-03-01T00:00:00Z"),
  item("b1", "b", "2026-02-01T00:00:00Z"),
  item("a-old", "a", "2026-01-01T00:00:00Z"),
  item("a1", "a1", "2026-01-05T00:00:00Z"),
  item("a-new", "a", "2026-01-09T00:00:00Z"),
  item("gone-old", "deleted", "2026-01-01T00:00:00Z"),
];

describe("the list by scope", () => {
  const cases: readonly [string, "node" | "subtree" | "document", string, string[], number][] = [
    ["node: the focused node's items, newest first", "node", "a", ["a-new", "a-old"], -1],
    ["subtree: below the focus too, in document order", "subtree", "a", ["a-new", "a-old", "a1"], -1],
    ["subtree of the root: everything whose anchor exists", "subtree", "root", ["a-new", "a-old", "a1", "b1"], -1],
    ["document: everything, orphans last", "document", "b", ["a-new", "a-old", "a1", "b1", "gone-new", "gone-old"], 4],
  ];
  it.each(cases)("%s", (_, scope, focus, ids, orphansFrom) => {
    const listing = listFor(ALL, scope, focus, tree);
    expect(listing.items.map((m) => m.id)).toEqual(ids);
    expect(listing.orphansFrom).toBe(orphansFrom);
  });

  it("cycles node, subtree, document", () => {
    expect([nextScope("node"), nextScope("subtree"), nextScope("document")]).toEqual(["subtree", "document", "node"]);
  });

  it("shows an anchor's current title, and lets an empty discussion follow it", () => {
    const rows = [
      item("d-empty", "a", "1", { kind: "discussion", turns: 0, title: "old title", anchorTitle: "old title" }),
      item("d-talked", "a", "0", { kind: "discussion", turns: 2, title: "old title", anchorTitle: "old title" }),
      item("orphan", "deleted", "0", { anchorTitle: "kept" }),
    ];
    const shown = listFor(rows, "document", "root", tree).items.map((m) => [m.id, m.title, m.anchorTitle]);
    expect(shown).toEqual([
      ["d-empty", "Alpha", "Alpha"],
      ["d-talked", "old title", "Alpha"],
      ["orphan", "orphan", "kept"],
    ]);
  });
});

describe("a row's meta line", () => {
  const cases: readonly [string, Partial<MaterialMeta>, string][] = [
    ["a discussion counts its turns", { kind: "discussion", mode: "chat", turns: 3 }, "2026-04-02 · 3 轮"],
    ["a link shows its host", { kind: "link", url: "https://www.example.org/a/b" }, "2026-04-02 · www.example.org"],
    ["a link that does not parse shows its address", { kind: "link", url: "example.org/a" }, "2026-04-02 · example.org/a"],
    ["a file shows its type and size", { kind: "file", mime: "image/png", bytes: 70_000 }, "2026-04-02 · image/png · 68 KB"],
    ["a quote shows its date", { kind: "quote" }, "2026-04-02"],
  ];
  it.each(cases)("%s", (_, over, line) => {
    expect(metaLine(item("x", "a", "2026-04-02T10:00:00Z", over))).toBe(line);
  });

  it("gives sizes in bytes, whole kilobytes, then megabytes with one decimal", () => {
    expect([0, 1023, 1024, 1536, 1024 * 1024 - 1, 1024 * 1024, 5 * 1024 * 1024 + 100_000].map(sizeText)).toEqual([
      "0 B", "1023 B", "1 KB", "2 KB", "1024 KB", "1.0 MB", "5.1 MB",
    ]);
  });
});

describe("the outline's badge counts", () => {
  it("count items per anchor and mark anchors with a live discussion", () => {
    const counts = anchorCounts([
      item("q", "a", "0"),
      item("d", "a", "0", { kind: "discussion", live: true }),
      item("d2", "b", "0", { kind: "discussion", live: false }),
    ]);
    expect(Object.fromEntries(counts)).toEqual({ a: { count: 2, live: true }, b: { count: 1, live: false } });
  });
});

describe("the selection", () => {
  const rows = (...ids: string[]) => ids.map((id) => ({ id }));
  const cases: readonly [string, string[], string | null, number, number][] = [
    ["follows its item when a re-sort moves it", ["b", "a", "c"], "a", 0, 1],
    ["follows its item to the end", ["b", "c", "a"], "a", 0, 2],
    ["stays on the row when its item left the list", ["b", "c"], "a", 1, 1],
    ["is clamped when the list got shorter", ["b"], "a", 2, 0],
    ["without an item, stands on its row", ["b", "a"], null, 1, 1],
    ["in an empty list, on the first row", [], "a", 3, 0],
  ];
  it.each(cases)("%s", (_name, ids, id, index, want) => {
    expect(selectionIn(rows(...ids), id, index)).toBe(want);
  });
});
