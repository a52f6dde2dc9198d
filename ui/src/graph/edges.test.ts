import { describe, expect, it } from "vitest";
import type { Edge } from "../bridge/types";
import { routeEdges, type RoutedEdge } from "./edges";
import { layout, type LaidNode, type Layout } from "./layout";
import { emMeasure } from "./measure";
import type { Point } from "./router";
import { link, tree, type Outline } from "./testgraph";

const laid = (outline: Outline, pane = 600) => layout(tree(outline), pane, emMeasure);
const routeOf = (edges: readonly RoutedEdge[], from: string, to: string) => edges.find((e) => e.from === from && e.to === to)!;

function onBoundary(p: Point, b: LaidNode): boolean {
  const inX = p.x >= b.x - 0.01 && p.x <= b.x + b.w + 0.01, inY = p.y >= b.y - 0.01 && p.y <= b.y + b.h + 0.01;
  const edgeX = Math.abs(p.x - b.x) < 0.01 || Math.abs(p.x - b.x - b.w) < 0.01;
  const edgeY = Math.abs(p.y - b.y) < 0.01 || Math.abs(p.y - b.y - b.h) < 0.01;
  return (inX && edgeY) || (inY && edgeX);
}

/** Grid routes are orthogonal, run from box side to box side, and cross no box on the way. */
function checkRoutes(l: Layout, edges: readonly RoutedEdge[]): void {
  for (const e of edges) {
    const name = `${e.from}→${e.to}`;
    const pts = e.points;
    expect(onBoundary(pts[0]!, l.byId.get(e.from)!), `${name} starts off its box`).toBe(true);
    expect(onBoundary(pts[pts.length - 1]!, l.byId.get(e.to)!), `${name} ends off its box`).toBe(true);
    for (let i = 1; i < pts.length; i++) {
      const a = pts[i - 1]!, b = pts[i]!;
      expect(Math.abs(a.x - b.x) < 0.01 || Math.abs(a.y - b.y) < 0.01, `${name} has a slanted segment`).toBe(true);
      if (e.fallback) continue;
      for (let k = 1; k < 20; k++) {
        const p = { x: a.x + ((b.x - a.x) * k) / 20, y: a.y + ((b.y - a.y) * k) / 20 };
        const hit = l.nodes.find((box) => p.x > box.x + 0.5 && p.x < box.x + box.w - 0.5 && p.y > box.y + 0.5 && p.y < box.y + box.h - 0.5);
        if (hit) expect.fail(`${name} crosses ${hit.id}`);
      }
    }
  }
}

const essay: Outline = [
  ["论点", [["理由一", ["例证甲", "例证乙"]], ["理由二", ["数据", "访谈", "文献"]], "反方"]],
  ["展开", ["第一层", "第二层", "第三层", "第四层", "第五层"]],
  "结论",
];
const essayLinks: Edge[] = [
  link("反方", "理由一", { rel: "but" }),
  link("数据", "理由二", { rel: "sup" }),
  link("结论", "论点"),
  link("第三层", "例证甲", { kind: "embed" }),
  link("第五层", "访谈", { rel: "sup" }),
];

describe("edges", () => {
  it("give one edge per drawn link, by kind, and none for a dangling link", () => {
    const l = laid([["A", [["B", []]]], "C", "D"]);
    const nodes = tree([["A", ["B"]], "C", "D"]);
    const withBut = layout(nodes.map((n) => (n.id === "B" ? { ...n, rel: "but" } : n)), 600, emMeasure);
    const links: Edge[] = [
      link("C", "A", { kind: "embed" }),
      link("C", "D", { rel: "but" }),
      link("D", "A", { rel: "sup" }),
      link("A", "D", { rel: "whatever" }),
      link("A", "01HZZZZZZZZZZZZZZZZZZZZZZZ", { dangling: true }),
    ];
    const kinds = routeEdges(withBut, links).edges.map((e) => `${e.from}>${e.to}:${e.kind}`).sort();
    expect(kinds).toEqual(["A>B:spine-but", "A>D:ref", "C>A:embed", "C>D:but", "D>A:sup", "root>A:spine", "root>C:spine", "root>D:spine"]);
    expect(l.nodes).toHaveLength(5);
  });

  it("run siblings' spine edges down one trunk below their parent, never side by side", () => {
    for (const outline of [[["P", ["A", "B"]]], [["P", ["A", "B", "C", "D", "E", "F", "G", "H"]]]] as Outline[]) {
      const l = laid(outline, 400);
      const spine = routeEdges(l, []).edges.filter((e) => e.from === "P");
      const trunk = spine[0]!.points.slice(0, 2);
      for (const e of spine) expect(e.points.slice(0, 2), `${e.to} leaves P on its own`).toEqual(trunk);
      // Vertical runs of different siblings either coincide or keep well apart.
      const verticals = spine.flatMap((e) => e.points.slice(1).map((b, i) => ({ a: e.points[i]!, b, to: e.to })).filter((s) => Math.abs(s.a.x - s.b.x) < 0.01));
      for (const s of verticals)
        for (const t of verticals) {
          if (s.to === t.to) continue;
          const shared = Math.min(Math.max(s.a.y, s.b.y), Math.max(t.a.y, t.b.y)) - Math.max(Math.min(s.a.y, s.b.y), Math.min(t.a.y, t.b.y));
          const dx = Math.abs(s.a.x - t.a.x);
          if (shared > 6 && dx > 0.01) expect(dx).toBeGreaterThanOrEqual(12);
        }
    }
  });

  it("draw an edge into a box enclosed by others as straight segments instead of dropping it", () => {
    const box = (id: string, x: number, y: number, w: number, h: number): LaidNode =>
      ({ id, x, y, w, h, lines: [id], title: id, aside: false, but: false, status: null, depth: 1, children: [] });
    const nodes = [
      box("T", 100, 100, 60, 30),
      box("N", 70, 70, 120, 30), box("S", 70, 130, 120, 30), box("W", 70, 100, 30, 30), box("E", 160, 100, 30, 30),
      box("A", 400, 300, 80, 30),
    ];
    const l: Layout = { nodes, byId: new Map(nodes.map((n) => [n.id, n])), bands: [], width: 480, height: 330 };
    const edges = routeEdges(l, [link("A", "T")]).edges;
    expect(edges).toHaveLength(1);
    const e = edges[0]!;
    expect(e.fallback).toBe(true);
    expect(e.points.length === 3 || e.points.length === 4).toBe(true);
    checkRoutes(l, edges);
  });

  it("route an essay's spine and links orthogonally from side to side around the boxes", () => {
    for (const pane of [320, 700]) {
      const l = laid(essay, pane);
      const r = routeEdges(l, essayLinks);
      expect(r.edges.filter((e) => e.fallback)).toEqual([]);
      checkRoutes(l, r.edges);
      expect(routeOf(r.edges, "反方", "理由一").kind).toBe("but");
    }
  });

  it("give identical routes for identical input", () => {
    const once = () => routeEdges(laid(essay, 500), essayLinks).edges;
    expect(JSON.stringify(once())).toBe(JSON.stringify(once()));
  });
});
