// The graph's edges: the spine from each parent to its children, routed first
// and bundled per parent so siblings share a trunk, then the document's links
// and embeds, shortest first, each end on the side facing the other box.
import type { Edge } from "../bridge/types";
import type { Layout, LaidNode } from "./layout";
import { GridRouter, type Port, type Point, type Route, type Side } from "./router";

export type EdgeKind = "spine" | "spine-but" | "ref" | "sup" | "but" | "embed";

export interface GraphEdge {
  readonly kind: EdgeKind;
  readonly from: string;
  readonly to: string;
}

export interface RoutedEdge extends GraphEdge {
  readonly points: readonly Point[];
  readonly fallback: boolean;
}

/** The router's congestion weight for this drawing (its own default is lower). */
const CONGESTION = 11;
const SPINE_TARGET_FRACS = [0.5, 0.7, 0.3, 0.85];
const OVERLAY_CYCLE = [0.3, 0.7, 0.2, 0.8, 0.4, 0.6];
const OVERLAY_MORE = [0.5, 0.25, 0.75];
const OPPOSITE: Record<Side, Side> = { top: "bottom", bottom: "top", left: "right", right: "left" };
const ACROSS: Record<Side, readonly [Side, Side]> = {
  top: ["left", "right"],
  bottom: ["left", "right"],
  left: ["top", "bottom"],
  right: ["top", "bottom"],
};

export function overlayKind(e: Edge): EdgeKind {
  if (e.kind === "embed") return "embed";
  if (e.rel === "but") return "but";
  if (e.rel === "sup") return "sup";
  return "ref";
}

const ports = (box: LaidNode, sides: readonly Side[], fracs: readonly number[]): Port[] =>
  sides.flatMap((side) => fracs.map((frac) => ({ box, side, frac })));

function routeSpine(router: GridRouter, layout: Layout, out: RoutedEdge[]): void {
  for (const child of layout.nodes) {
    const parent = child.parent === undefined ? undefined : layout.byId.get(child.parent);
    if (!parent) continue;
    const index = parent.children.indexOf(child.id);
    const lead = 0.15 + (0.7 * (index + 1)) / (parent.children.length + 1);
    // Every sibling leaves from the middle first, so the bundle grows one trunk
    // below the parent; a start of its own per child only when that is blocked.
    const sources = ports(parent, ["bottom", "left", "right"], [0.5, lead, 0.25, 0.75]);
    const targets = ports(child, ["top", "left", "right"], SPINE_TARGET_FRACS);
    const r = router.route(sources, targets, `spine:${parent.id}`) as Route;
    out.push({ kind: child.but ? "spine-but" : "spine", from: parent.id, to: child.id, points: r.points, fallback: r.fallback });
  }
}

const centre = (b: LaidNode) => ({ x: b.x + b.w / 2, y: b.y + b.h / 2 });

/** The side of `a` that faces `b`: the larger of the two gaps decides the axis. */
export function facing(a: LaidNode, b: LaidNode): Side {
  const gapX = Math.max(b.x - (a.x + a.w), a.x - (b.x + b.w));
  const gapY = Math.max(b.y - (a.y + a.h), a.y - (b.y + b.h));
  const ca = centre(a), cb = centre(b);
  if (gapX > gapY) return cb.x >= ca.x ? "right" : "left";
  return cb.y >= ca.y ? "bottom" : "top";
}

function routeOverlay(router: GridRouter, layout: Layout, edges: readonly Edge[], out: RoutedEdge[]): void {
  const drawn = edges.filter((e) => !e.dangling && e.from !== e.to && layout.byId.has(e.from) && layout.byId.has(e.to));
  const span = (e: Edge) => {
    const a = layout.byId.get(e.from) as LaidNode, b = layout.byId.get(e.to) as LaidNode;
    return Math.abs(a.x - b.x) + Math.abs(a.y - b.y);
  };
  const order = drawn.map((e, i) => ({ e, i, d: span(e) })).sort((p, q) => p.d - q.d || p.i - q.i);
  // Ends on one side spread out: each (box, side) hands out its fractions in turn.
  const used = new Map<string, number>();
  const firstFrac = (box: LaidNode, side: Side) => OVERLAY_CYCLE[(used.get(`${box.id}:${side}`) ?? 0) % OVERLAY_CYCLE.length] as number;
  const endPorts = (box: LaidNode, pref: Side) =>
    [pref, ...ACROSS[pref], OPPOSITE[pref]].flatMap((side) => ports(box, [side], [firstFrac(box, side), ...OVERLAY_MORE]));
  for (const { e } of order) {
    const a = layout.byId.get(e.from) as LaidNode, b = layout.byId.get(e.to) as LaidNode;
    const r = router.route(endPorts(a, facing(a, b)), endPorts(b, facing(b, a))) as Route;
    for (const [box, side] of [[a, r.source.side], [b, r.target.side]] as const) {
      const key = `${box.id}:${side}`;
      used.set(key, (used.get(key) ?? 0) + 1);
    }
    out.push({ kind: overlayKind(e), from: e.from, to: e.to, points: r.points, fallback: r.fallback });
  }
}

export interface Routing {
  readonly edges: readonly RoutedEdge[];
  readonly expansions: number;
}

export function routeEdges(layout: Layout, edges: readonly Edge[]): Routing {
  const router = new GridRouter(layout.nodes, CONGESTION);
  const out: RoutedEdge[] = [];
  routeSpine(router, layout, out);
  routeOverlay(router, layout, edges, out);
  return { edges: out, expansions: router.expansions };
}
