// The layered layout: one band per depth, boxes sized to their balanced title
// lines, subtrees placed bottom-up with each parent centred over its children.
// Crowded bands put their leaves on two staggered rows.
import type { Measure } from "./measure";
import { TITLE_FONT, titleLines } from "./titleLines";

export type StatusBadge = "done" | "fix" | "empty";

/** What the graph needs of a node; `title` is already the display title. */
export interface GraphNode {
  readonly id: string;
  readonly parent?: string;
  readonly children: readonly string[];
  readonly title: string;
  /** The node's own flag; the layout adds the inherited one. */
  readonly aside: boolean;
  readonly rel?: string;
  readonly epi?: string;
  readonly status: StatusBadge | null;
}

export interface LaidNode {
  readonly id: string;
  x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
  readonly lines: readonly string[];
  readonly title: string;
  readonly aside: boolean;
  readonly but: boolean;
  readonly epi?: string;
  readonly status: StatusBadge | null;
  readonly depth: number;
  readonly parent?: string;
  /** The drawn children, in order. */
  readonly children: readonly string[];
}

export interface Band {
  readonly top: number;
  readonly height: number;
  /** 0, or the distance between the band's two rows. */
  readonly stagger: number;
}

export interface Layout {
  readonly nodes: readonly LaidNode[];
  readonly byId: ReadonlyMap<string, LaidNode>;
  readonly bands: readonly Band[];
  readonly width: number;
  readonly height: number;
}

export const LINE_HEIGHT = 18;
export const TEXT_INSET_X = 13;
export const TEXT_INSET_Y = 9;
const TEXT_MIN = 78;
const TEXT_MAX = 152;
const BOX_MIN = 74;
const GAP_X = 28;
const STAGGER_EXTRA = 22;
const STAGGER_OVERLAP = 44;
const GAP_Y = 54;
const MIN_AVAILABLE = 320;
const PANE_INSET = 28;

export const availableWidth = (paneWidth: number) => Math.max(MIN_AVAILABLE, paneWidth - PANE_INSET);

interface Sized {
  readonly node: GraphNode;
  readonly depth: number;
  readonly aside: boolean;
  readonly lines: string[];
  readonly w: number;
  readonly h: number;
}

function depths(nodes: readonly GraphNode[], byId: ReadonlyMap<string, GraphNode>): Map<string, { depth: number; aside: boolean }> {
  const out = new Map<string, { depth: number; aside: boolean }>();
  // Document order puts every parent before its children.
  for (const n of nodes) {
    const up = n.parent !== undefined && byId.has(n.parent) ? out.get(n.parent) : undefined;
    out.set(n.id, { depth: up ? up.depth + 1 : 0, aside: n.aside || (up?.aside ?? false) });
  }
  return out;
}

function textWidth(available: number, count: number): number {
  const w = (available + (count - 1) * STAGGER_OVERLAP) / count - 2 * TEXT_INSET_X;
  return Math.round(Math.min(TEXT_MAX, Math.max(TEXT_MIN, w)));
}

function sizeAll(nodes: readonly GraphNode[], available: number, measure: Measure): Sized[] {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const d = depths(nodes, byId);
  const perDepth = new Map<number, number>();
  for (const v of d.values()) perDepth.set(v.depth, (perDepth.get(v.depth) ?? 0) + 1);
  return nodes.map((node) => {
    const { depth, aside } = d.get(node.id) ?? { depth: 0, aside: node.aside };
    const lines = titleLines(node.title, textWidth(available, perDepth.get(depth) ?? 1), measure);
    const widest = lines.reduce((m, l) => Math.max(m, measure(l, TITLE_FONT)), 0);
    const w = Math.max(BOX_MIN, Math.round(widest) + 2 * TEXT_INSET_X);
    return { node, depth, aside, lines, w, h: lines.length * LINE_HEIGHT + 2 * TEXT_INSET_Y };
  });
}

function bandsOf(sized: readonly Sized[], available: number): Band[] {
  const tallest: number[] = [];
  const widths: number[] = [];
  const counts: number[] = [];
  for (const s of sized) {
    tallest[s.depth] = Math.max(tallest[s.depth] ?? 0, s.h);
    widths[s.depth] = (widths[s.depth] ?? 0) + s.w;
    counts[s.depth] = (counts[s.depth] ?? 0) + 1;
  }
  const bands: Band[] = [];
  let top = 0;
  for (let depth = 0; depth < tallest.length; depth++) {
    const t = tallest[depth] ?? 0;
    const n = counts[depth] ?? 0;
    const crowded = n >= 3 && (widths[depth] ?? 0) + GAP_X * (n - 1) > available;
    const stagger = crowded ? t + STAGGER_EXTRA : 0;
    bands.push({ top, height: t + stagger, stagger });
    top += t + stagger + GAP_Y;
  }
  return bands;
}

/** Lays out the nodes (in document order) for a pane of `paneWidth` pixels. */
export function layout(nodes: readonly GraphNode[], paneWidth: number, measure: Measure): Layout {
  const available = availableWidth(paneWidth);
  const sized = sizeAll(nodes, available, measure);
  const bands = bandsOf(sized, available);
  const byId = new Map(sized.map((s) => [s.node.id, s]));
  const xs = new Map<string, number>();
  const rows = new Map<string, 0 | 1>();
  const rowRight: number[][] = bands.map(() => [0, 0]);
  const rowUsed: boolean[][] = bands.map(() => [false, false]);
  const depthRight: number[] = bands.map(() => 0);
  const depthUsed: boolean[] = bands.map(() => false);
  const leafCount: number[] = bands.map(() => 0);

  const kids = (s: Sized) => s.node.children.filter((c) => byId.has(c));
  const shiftSubtree = (id: string, dx: number) => {
    const s = byId.get(id);
    if (!s) return;
    xs.set(id, (xs.get(id) ?? 0) + dx);
    for (const c of kids(s)) shiftSubtree(c, dx);
  };

  const place = (s: Sized) => {
    const children = kids(s);
    for (const c of children) place(byId.get(c) as Sized);
    const d = s.depth;
    const staggered = (bands[d]?.stagger ?? 0) > 0;
    const row: 0 | 1 = staggered && children.length === 0 ? ((leafCount[d]!++ % 2) as 0 | 1) : 0;
    rows.set(s.node.id, row);
    let earliest = rowUsed[d]![row] ? rowRight[d]![row]! + GAP_X : 0;
    if (staggered && depthUsed[d]) earliest = Math.max(earliest, depthRight[d]! - STAGGER_OVERLAP);
    let x = earliest;
    if (children.length > 0) {
      const first = xs.get(children[0] as string) ?? 0;
      const lastS = byId.get(children[children.length - 1] as string) as Sized;
      const wanted = (first + (xs.get(lastS.node.id) ?? 0) + lastS.w) / 2 - s.w / 2;
      if (wanted >= earliest) {
        x = wanted;
      } else {
        const dx = earliest - wanted;
        for (const c of children) shiftSubtree(c, dx);
        for (let deeper = d + 1; deeper < bands.length; deeper++) {
          depthRight[deeper]! += dx;
          rowRight[deeper]![0]! += dx;
          rowRight[deeper]![1]! += dx;
        }
      }
    }
    xs.set(s.node.id, x);
    rowRight[d]![row] = x + s.w;
    rowUsed[d]![row] = true;
    depthRight[d] = Math.max(depthUsed[d] ? depthRight[d]! : 0, x + s.w);
    depthUsed[d] = true;
  };

  for (const s of sized) if (s.node.parent === undefined || !byId.has(s.node.parent)) place(s);

  let minX = Infinity;
  for (const x of xs.values()) minX = Math.min(minX, x);
  if (!Number.isFinite(minX)) minX = 0;
  const laid: LaidNode[] = sized.map((s) => {
    const band = bands[s.depth] as Band;
    return {
      id: s.node.id,
      x: (xs.get(s.node.id) ?? 0) - minX,
      y: band.top + (rows.get(s.node.id) === 1 ? band.stagger : 0),
      w: s.w,
      h: s.h,
      lines: s.lines,
      title: s.node.title,
      aside: s.aside,
      but: s.node.rel === "but",
      ...(s.node.epi ? { epi: s.node.epi } : {}),
      status: s.node.status,
      depth: s.depth,
      ...(s.node.parent !== undefined && byId.has(s.node.parent) ? { parent: s.node.parent } : {}),
      children: kids(s),
    };
  });
  const last = bands[bands.length - 1];
  return {
    nodes: laid,
    byId: new Map(laid.map((n) => [n.id, n])),
    bands,
    width: laid.reduce((m, n) => Math.max(m, n.x + n.w), 0),
    height: last ? last.top + last.height : 0,
  };
}
