import { describe, expect, it } from "vitest";
import { layout, type Layout, type LaidNode } from "./layout";
import { emMeasure } from "./measure";
import { tree, type Outline } from "./testgraph";

const byDepth = (l: Layout, depth: number) => l.nodes.filter((n) => n.depth === depth);
const overlap = (a: LaidNode, b: LaidNode) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

/** No two boxes overlap, the leftmost starts at 0, and every box sits in its depth's band. */
function checkInvariants(l: Layout): void {
  for (let i = 0; i < l.nodes.length; i++)
    for (let j = i + 1; j < l.nodes.length; j++)
      expect(overlap(l.nodes[i]!, l.nodes[j]!), `${l.nodes[i]!.id} overlaps ${l.nodes[j]!.id}`).toBe(false);
  expect(Math.min(...l.nodes.map((n) => n.x))).toBe(0);
  for (const n of l.nodes) {
    const band = l.bands[n.depth]!;
    expect(n.y >= band.top && n.y + n.h <= band.top + band.height, `${n.id} outside its band`).toBe(true);
  }
}

const leaves = (n: number, prefix = "L") => Array.from({ length: n }, (_, i) => `${prefix}${i}`);

describe("layout", () => {
  it("staggers a crowded band of short leaves: they alternate between two rows the tallest box plus 22 apart", () => {
    const l = layout(tree(leaves(12)), 400, emMeasure);
    checkInvariants(l);
    const band = l.bands[1]!;
    const tallest = Math.max(...byDepth(l, 1).map((n) => n.h));
    expect(band.stagger).toBe(tallest + 22);
    expect(band.height).toBe(tallest + band.stagger);
    expect(byDepth(l, 1).map((n) => n.y - band.top)).toEqual(leaves(12).map((_, i) => (i % 2 === 0 ? 0 : band.stagger)));
  });

  it("keeps a band on one row when its boxes fit the width, or when it holds fewer than three", () => {
    for (const [outline, pane] of [[leaves(3), 900], [["a very long title that needs space", "another long one"], 320]] as const) {
      const l = layout(tree(outline), pane, emMeasure);
      checkInvariants(l);
      expect(l.bands[1]!.stagger).toBe(0);
    }
  });

  it("keeps boxes with children on the first row of a staggered band", () => {
    const l = layout(tree(["a", ["b", ["b1"]], "c", "d", "e", "f", "g", "h"]), 330, emMeasure);
    checkInvariants(l);
    expect(l.bands[1]!.stagger).toBeGreaterThan(0);
    expect(l.byId.get("b")!.y).toBe(l.bands[1]!.top);
  });

  const trees: { name: string; outline: Outline; pane: number }[] = [
    { name: "a parent wider than its only child", outline: [["一个很长很长很长的父节点标题放在这里", ["子"]]], pane: 600 },
    { name: "a parent pushed right moves its subtree", outline: [["A", ["a1", "a2", "a3"]], ["B", [["b", ["x", "y", "z"]]]]], pane: 320 },
    { name: "deep and wide", outline: [["A", [["A1", leaves(5, "p")], ["A2", leaves(4, "q")]]], ["B", leaves(9, "r")], "C"], pane: 500 },
  ];
  it.each(trees)("places $name without overlaps, each parent over its children", ({ outline, pane }) => {
    const l = layout(tree(outline), pane, emMeasure);
    checkInvariants(l);
    for (const n of l.nodes) {
      if (n.children.length === 0) continue;
      const first = l.byId.get(n.children[0]!)!, last = l.byId.get(n.children[n.children.length - 1]!)!;
      // Centred over the span of its children, or those children were moved under it.
      expect(Math.abs(n.x + n.w / 2 - (first.x + last.x + last.w) / 2)).toBeLessThan(0.001);
    }
  });

  it("inherits aside and caps titles at three lines", () => {
    const nodes = tree([["A", ["B"]]]).map((n) => (n.id === "A" ? { ...n, aside: true, title: "长".repeat(100) } : n));
    const l = layout(nodes, 600, emMeasure);
    expect(l.byId.get("B")!.aside).toBe(true);
    expect(l.byId.get("A")!.h).toBe(3 * 18 + 18);
  });
});
