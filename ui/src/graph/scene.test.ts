import { describe, expect, it } from "vitest";
import { node } from "../doc/testdoc";
import type { Edge } from "../bridge/types";
import { placeLabels } from "./labels";
import { emMeasure } from "./measure";
import { graphNodes, SceneCache, withoutGraveyard } from "./scene";
import { link } from "./testgraph";
import type { DocNode } from "../bridge/types";

const docNodes = (over: Partial<Record<string, Partial<DocNode>>> = {}): DocNode[] => [
  node("root", { children: ["A", "B"], title: "" }),
  node("A", { body: "text", ...over.A }),
  node("B", { body: "text", ...over.B }),
];
const nodesOf = (over: Partial<Record<string, Partial<DocNode>>> = {}) => graphNodes(docNodes(over), (n) => n.title, "file");
const text = () => "label";

describe("the scene cache", () => {
  const base = { nodes: nodesOf(), edges: [link("A", "B")] as Edge[], width: 600 };
  const cases: { name: string; nodes?: ReturnType<typeof nodesOf>; edges?: Edge[]; width?: number; rebuilt: boolean }[] = [
    { name: "a body edit that keeps the status badge", nodes: nodesOf({ A: { body: "other text" } }), rebuilt: false },
    { name: "a pane 39 pixels wider", width: 639, rebuilt: false },
    { name: "a dangling link added", edges: [link("A", "B"), link("A", "01HZZZZZZZZZZZZZZZZZZZZZZZ", { dangling: true })], rebuilt: false },
    { name: "a pane 40 pixels narrower", width: 560, rebuilt: true },
    { name: "a body emptied (the leaf's badge turns to empty)", nodes: nodesOf({ A: { body: "" } }), rebuilt: true },
    { name: "a renamed node", nodes: nodesOf({ B: { title: "B2" } }), rebuilt: true },
    { name: "a relation set", nodes: nodesOf({ B: { rel: "but" } }), rebuilt: true },
    { name: "a link's relation changed", edges: [link("A", "B", { rel: "sup" })], rebuilt: true },
  ];
  it.each(cases)("lays out again after $name: $rebuilt", (c) => {
    const cache = new SceneCache();
    const first = cache.get(base.nodes, base.edges, base.width, emMeasure, text);
    const second = cache.get(c.nodes ?? base.nodes, c.edges ?? base.edges, c.width ?? base.width, emMeasure, text);
    expect(second !== first).toBe(c.rebuilt);
    expect(cache.builds).toBe(c.rebuilt ? 2 : 1);
  });

  it("names a root without a title after the file", () => {
    expect(nodesOf()[0]?.title).toBe("file");
  });
});

describe("the graph's nodes", () => {
  it("leave out the graveyard and everything in it, and the root's link to it", () => {
    const nodes = [
      node("root", { children: ["A", "G"], title: "" }),
      node("A", { body: "text" }),
      node("G", { role: "grave", children: ["old"] }),
      node("old", { parent: "G", children: ["older"] }),
      node("older", { parent: "old" }),
    ];
    const kept = withoutGraveyard(nodes);
    expect(kept.map((n) => n.id)).toEqual(["root", "A"]);
    expect(kept[0]?.children).toEqual(["A"]);
    expect(nodes[0]?.children).toEqual(["A", "G"]);
  });
});

describe("labels", () => {
  const box = { x: 0, y: 100, w: 100, h: 40 };
  it("leave a box they would cover, for the nearer of above and below", () => {
    const edges = [
      { kind: "sup" as const, from: "a", to: "b", fallback: false, points: [{ x: 50, y: 30 }, { x: 50, y: 250 }] },
      { kind: "but" as const, from: "a", to: "b", fallback: false, points: [{ x: 40, y: 105 }, { x: 40, y: 115 }] },
    ];
    const labels = placeLabels(edges, [box], text, emMeasure);
    expect(labels.map((l) => l.y)).toEqual([152, 88]);
  });

  it("push overlapping labels apart until they are 13 apart", () => {
    const edges = [0, 1, 2].map((i) => ({ kind: "ref" as const, from: "a", to: "b", fallback: false, points: [{ x: 300 + i, y: 0 }, { x: 300 + i, y: 40 }] }));
    const ys = placeLabels(edges, [box], text, emMeasure).map((l) => l.y).sort((a, b) => a - b);
    expect(ys[1]! - ys[0]!).toBeGreaterThanOrEqual(13);
    expect(ys[2]! - ys[1]!).toBeGreaterThanOrEqual(13);
  });
});
