import { describe, expect, it } from "vitest";
import type { DocNode, Snapshot } from "../bridge/types";
import { buildIndex } from "../doc/snapshot";
import { liveCounts, ownCount, Tallies } from "./tally";

const node = (id: string, title: string, body: string, children: string[], extra: Partial<DocNode> = {}): DocNode => ({
  id, level: id === "root" ? 0 : 1, title, body, aside: false, render: null, children, ...(id === "root" ? {} : { parent: "root" }), ...extra,
});

function index(nodes: DocNode[], rev = 1) {
  const snapshot = { path: "/d.md", rootId: "root", epoch: 1, rev, dirty: false, nodes, edges: [] } as unknown as Snapshot;
  return buildIndex(snapshot, null);
}

const doc = (aBody: string) => [
  node("root", "stem words", "序言", ["a", "x", "g"]),
  node("a", "Alpha", aBody, ["b"]),
  { ...node("b", "Beta", "two words", []), parent: "a" },
  node("x", "Aside", "不算", [], { aside: true }),
  node("g", "坟场", "不算", ["y"], { aside: true, role: "grave" }),
  { ...node("y", "Old", "不算", []), parent: "g" },
];

describe("tallies", () => {
  it("counts a large index in slices, each section once, to the sums a single pass gives", () => {
    const many = [node("root", "stem", "", Array.from({ length: 300 }, (_, i) => `s${i}`))];
    for (let i = 0; i < 300; i++) many.push(node(`s${i}`, `T${i}`, "word ".repeat(i % 7), []));
    const idx = index(many);
    let counted = 0;
    const tallies = new Tallies((n) => (counted++, ownCount(n)));
    let slices = 0;
    while (!tallies.warm(idx, 0)) slices++;
    expect(slices).toBeGreaterThan(1);
    expect(counted).toBe(301);
    expect(tallies.of(idx)).toEqual(new Tallies().of(idx));
    expect(counted).toBe(301);
    expect(tallies.warm(idx, 0)).toBe(true);
  });

  it("counts bodies only, sums subtrees, leaves asides and system sections off the main line", () => {
    const t = new Tallies().of(index(doc("一二三")));
    expect(t.own.get("root")).toBe(2);
    expect(t.own.get("a")).toBe(3);
    expect(t.subtree.get("a")).toBe(3 + 2);
    expect(t.subtree.get("root")).toBe(2 + 5 + 2 + 2 + 2);
    expect(t.mainLine).toBe(2 + 5);
  });

  it("an empty section and an empty document count 0, whatever their titles", () => {
    const t = new Tallies().of(index([node("root", "stem", "", ["a"]), node("a", "一个很长的标题", "", [])]));
    expect([t.own.get("a"), t.subtree.get("root"), t.mainLine]).toEqual([0, 0, 0]);
  });

  it("lays the live text over the stored count of the open section only", () => {
    const t = new Tallies().of(index(doc("一二三")));
    expect(liveCounts(t, "a", 10)).toEqual({ section: 10, mainLine: 7 - 3 + 10 });
    expect(liveCounts(t, "x", 10)).toEqual({ section: 10, mainLine: 7 });
  });

  it("recounts only the sections whose text changed between snapshots", () => {
    const counted: string[] = [];
    const tallies = new Tallies((n) => (counted.push(n.id), ownCount(n)));
    const first = tallies.of(index(doc("一二三"), 1));
    counted.length = 0;
    const second = tallies.of(index(doc("一二三四"), 2));
    expect(counted).toEqual(["a"]);
    expect(second.subtree.get("a")).toBe((first.subtree.get("a") ?? 0) + 1);
    expect(second.mainLine).toBe(first.mainLine + 1);
  });
});
