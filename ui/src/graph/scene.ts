// From the installed snapshot to a drawable scene: the graph's own view of the
// nodes, the layout signature that decides when to lay out again, and the
// layout, routes and labels together.
import type { DocNode, Edge } from "../bridge/types";
import { ROOT_ID } from "../doc/snapshot";
import { statusBadge } from "../outline/labels";
import { routeEdges, type EdgeKind, type RoutedEdge } from "./edges";
import { placeLabels, type Label } from "./labels";
import { layout, type GraphNode, type Layout, type StatusBadge } from "./layout";
import type { Measure } from "./measure";

export interface Scene {
  readonly layout: Layout;
  readonly edges: readonly RoutedEdge[];
  readonly labels: readonly Label[];
  /** The router's work for this scene, for measurements. */
  readonly expansions: number;
}

const BADGE: Record<string, StatusBadge> = {
  "tree.status.done": "done",
  "tree.status.fix": "fix",
  "tree.status.empty": "empty",
};

/**
 * The argument without the graveyard: what was set aside for good is no part
 * of the map, and its boxes only widen the drawing.
 */
export function withoutGraveyard(nodes: readonly DocNode[]): DocNode[] {
  const buried = new Set<string>();
  for (const n of nodes) if (n.role === "grave" || (n.parent !== undefined && buried.has(n.parent))) buried.add(n.id);
  if (buried.size === 0) return [...nodes];
  return nodes.filter((n) => !buried.has(n.id)).map((n) => (n.children.some((c) => buried.has(c)) ? { ...n, children: n.children.filter((c) => !buried.has(c)) } : n));
}

/** The graph's nodes; the root, which has no title of its own, is named by `rootTitle`. */
export function graphNodes(nodes: readonly DocNode[], titleOf: (n: DocNode) => string, rootTitle: string): GraphNode[] {
  return nodes.map((n) => {
    const badge = statusBadge(n);
    return {
      id: n.id,
      ...(n.parent !== undefined ? { parent: n.parent } : {}),
      children: n.children,
      title: n.id === ROOT_ID && n.title.trim() === "" ? rootTitle : titleOf(n),
      aside: n.aside,
      ...(n.rel !== undefined ? { rel: n.rel } : {}),
      ...(n.epi !== undefined ? { epi: n.epi } : {}),
      status: badge && badge.kind === "status" ? (BADGE[badge.text] ?? null) : null,
    };
  });
}

/** Everything the drawing depends on; bodies matter only through the status badge. */
export function signature(nodes: readonly GraphNode[], edges: readonly Edge[]): string {
  const parts: string[] = [];
  for (const n of nodes) {
    parts.push(JSON.stringify([n.id, n.parent ?? null, n.children, n.title, n.aside, n.rel ?? null, n.epi ?? null, n.status]));
  }
  for (const e of edges) if (!e.dangling) parts.push(JSON.stringify([e.from, e.to, e.kind, e.rel ?? null]));
  return parts.join("\n");
}

export function buildScene(
  nodes: readonly GraphNode[],
  edges: readonly Edge[],
  paneWidth: number,
  measure: Measure,
  textOf: (kind: EdgeKind) => string | null,
): Scene {
  const laid = layout(nodes, paneWidth, measure);
  const routed = routeEdges(laid, edges);
  const labels = placeLabels(routed.edges, laid.nodes, textOf, measure);
  return { layout: laid, edges: routed.edges, labels, expansions: routed.expansions };
}

export const SCENE_MEASURE = "plumeo:graph-scene";

/** Pane widths closer than this to the last laid-out one keep the layout. */
export const WIDTH_STEP = 40;

/**
 * Keeps the last scene and builds a new one only when the signature changed
 * or the pane's width moved by at least `WIDTH_STEP`.
 */
export class SceneCache {
  private key = "";
  private width = -Infinity;
  private scene: Scene | null = null;
  builds = 0;

  /** `texts` names the label texts in use (the language), which the drawing depends on too. */
  get(nodes: readonly GraphNode[], edges: readonly Edge[], paneWidth: number, measure: Measure, textOf: (kind: EdgeKind) => string | null, texts = ""): Scene {
    const key = `${texts}\n${signature(nodes, edges)}`;
    if (this.scene && key === this.key && Math.abs(paneWidth - this.width) < WIDTH_STEP) return this.scene;
    this.builds++;
    this.key = key;
    this.width = paneWidth;
    const start = performance.now();
    this.scene = buildScene(nodes, edges, paneWidth, measure, textOf);
    // Named so a page-level measurement can find the layout's and the router's share.
    performance.measure(SCENE_MEASURE, { start, detail: { nodes: nodes.length, edges: this.scene.edges.length, expansions: this.scene.expansions } });
    return this.scene;
  }
}
