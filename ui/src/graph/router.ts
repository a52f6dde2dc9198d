// The orthogonal edge router: A* over (grid cell, heading) states around the
// laid-out boxes. Used cells grow congested so later edges keep apart, except
// within a bundle, whose edges are drawn onto one shared trunk.
import { MinHeap } from "./heap";

export type Side = "top" | "bottom" | "left" | "right";

export interface Rect {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

export interface Point {
  readonly x: number;
  readonly y: number;
}

export interface Port {
  readonly box: Rect;
  readonly side: Side;
  readonly frac: number;
}

export interface Route {
  readonly points: readonly Point[];
  readonly source: Port;
  readonly target: Port;
  /** Drawn without a grid path (two or three straight segments). */
  readonly fallback: boolean;
}

export const CELL = 6;
const CLEARANCE = 8;
const MARGIN = 56;
const TURN = 30;
const DEFAULT_CONGESTION = 7;
const BUNDLE_FACTOR = 0.85;
const SEARCH_LIMIT = 400_000;
const TIE_BREAK = 1e-7;
/**
 * Without a bundle the estimate counts each remaining cell three times: used
 * cells cost their congestion on top, and an estimate of one cell per cell let
 * a long link's search wander through hundreds of thousands of states.
 */
const GREED = 3;
const FRAC_MIN = 0.12;
const FRAC_MAX = 0.88;

// Headings: up, right, down, left.
const DX = [0, 1, 0, -1] as const;
const DY = [-1, 0, 1, 0] as const;
const OUT: Record<Side, number> = { top: 0, right: 1, bottom: 2, left: 3 };
const vertical = (side: Side) => side === "top" || side === "bottom";

export function portPoint(p: Port): Point {
  const f = Math.min(FRAC_MAX, Math.max(FRAC_MIN, p.frac));
  const { x, y, w, h } = p.box;
  switch (p.side) {
    case "top":
      return { x: x + f * w, y };
    case "bottom":
      return { x: x + f * w, y: y + h };
    case "left":
      return { x, y: y + f * h };
    case "right":
      return { x: x + w, y: y + f * h };
  }
}

interface Found {
  readonly cells: number[] | null;
  /** The goal cell was reached under some heading. */
  readonly touched: boolean;
  /** The search gave up at the expansion limit rather than running out of states. */
  readonly limited: boolean;
}

export class GridRouter {
  readonly cols: number;
  readonly rows: number;
  private readonly ox: number;
  private readonly oy: number;
  private readonly blocked: Uint8Array;
  private readonly congestion: Float32Array;
  private readonly owner: Int32Array;
  private readonly cost: Float64Array;
  private readonly parent: Int32Array;
  private readonly seen: Uint32Array;
  private readonly closed: Uint32Array;
  private stamp = 0;
  private readonly heap = new MinHeap();
  private readonly bundles = new Map<string, number>();
  private components: Int32Array | null = null;
  /** States taken off the open set, over every search so far. */
  expansions = 0;

  constructor(boxes: readonly Rect[], private readonly congestionWeight = DEFAULT_CONGESTION) {
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    for (const b of boxes) {
      minX = Math.min(minX, b.x);
      minY = Math.min(minY, b.y);
      maxX = Math.max(maxX, b.x + b.w);
      maxY = Math.max(maxY, b.y + b.h);
    }
    if (!Number.isFinite(minX)) minX = minY = maxX = maxY = 0;
    this.ox = minX - MARGIN;
    this.oy = minY - MARGIN;
    this.cols = Math.max(2, Math.ceil((maxX - minX + 2 * MARGIN) / CELL));
    this.rows = Math.max(2, Math.ceil((maxY - minY + 2 * MARGIN) / CELL));
    const cells = this.cols * this.rows;
    this.blocked = new Uint8Array(cells);
    this.congestion = new Float32Array(cells);
    this.owner = new Int32Array(cells);
    this.cost = new Float64Array(cells * 4);
    this.parent = new Int32Array(cells * 4);
    this.seen = new Uint32Array(cells * 4);
    this.closed = new Uint32Array(cells * 4);
    for (const b of boxes) this.block(b);
  }

  private block(b: Rect): void {
    // A cell is blocked when its centre lies within the box grown by the clearance.
    const c0 = Math.max(0, Math.ceil((b.x - CLEARANCE - this.ox) / CELL - 0.5));
    const c1 = Math.min(this.cols - 1, Math.floor((b.x + b.w + CLEARANCE - this.ox) / CELL - 0.5));
    const r0 = Math.max(0, Math.ceil((b.y - CLEARANCE - this.oy) / CELL - 0.5));
    const r1 = Math.min(this.rows - 1, Math.floor((b.y + b.h + CLEARANCE - this.oy) / CELL - 0.5));
    for (let r = r0; r <= r1; r++) this.blocked.fill(1, r * this.cols + c0, r * this.cols + c1 + 1);
  }

  private cellAt(p: Point): number {
    const c = Math.min(this.cols - 1, Math.max(0, Math.floor((p.x - this.ox) / CELL)));
    const r = Math.min(this.rows - 1, Math.max(0, Math.floor((p.y - this.oy) / CELL)));
    return r * this.cols + c;
  }

  private centre(cell: number): Point {
    return { x: this.ox + ((cell % this.cols) + 0.5) * CELL, y: this.oy + (Math.floor(cell / this.cols) + 0.5) * CELL };
  }

  isBlocked(p: Point): boolean {
    return this.blocked[this.cellAt(p)] === 1;
  }

  private inside(p: Point): boolean {
    return p.x >= this.ox && p.y >= this.oy && p.x < this.ox + this.cols * CELL && p.y < this.oy + this.rows * CELL;
  }

  /** The first free cell outward from the port, else the port's own cell. */
  private exitCell(port: Port): number {
    const p = portPoint(port);
    const d = OUT[port.side];
    for (const k of [1, 2]) {
      const step = CLEARANCE + k * CELL;
      const q = { x: p.x + DX[d]! * step, y: p.y + DY[d]! * step };
      if (this.inside(q) && this.blocked[this.cellAt(q)] === 0) return this.cellAt(q);
    }
    return this.cellAt(p);
  }

  /** Routes one edge: the first (source, target) pair with a grid path, else the first pair drawn straight. */
  route(sources: readonly Port[], targets: readonly Port[], bundleKey?: string, fallback = true): Route | null {
    const bundle = bundleKey === undefined ? 0 : this.bundleId(bundleKey);
    search: for (const s of sources) {
      for (const t of targets) {
        const found = this.findPath(s, t, bundle);
        if (found === "limited") break search;
        if (found) {
          this.commit(found, bundle);
          return { points: found, source: s, target: t, fallback: false };
        }
      }
    }
    const s = sources[0];
    const t = targets[0];
    if (!fallback || !s || !t) return null;
    const points = straight(s, t);
    this.commit(points, bundle);
    return { points, source: s, target: t, fallback: true };
  }

  private bundleId(key: string): number {
    let id = this.bundles.get(key);
    if (id === undefined) {
      id = this.bundles.size + 1;
      this.bundles.set(key, id);
    }
    return id;
  }

  /**
   * The route for one pair, or null. "limited" when a search gave up at the
   * expansion limit: the other pairs of that edge span the same distance and
   * would only repeat the cost, so the caller goes straight to the fallback.
   */
  private findPath(s: Port, t: Port, bundle: number): Point[] | null | "limited" {
    const start = this.exitCell(s);
    const goal = this.exitCell(t);
    const startDir = OUT[s.side];
    if (!this.mayReach(start, startDir, goal)) return null;
    const inward = (OUT[t.side] + 2) % 4;
    // Heading inward, the goal is entered only from the cell just outside it:
    // when that cell cannot be entered, only the search for any heading can succeed.
    const outside = this.step(goal, OUT[t.side]);
    const inwardPossible = outside >= 0 && (this.blocked[outside] === 0 || outside === start);
    let found: Found = inwardPossible ? this.search(start, startDir, goal, inward, bundle) : { cells: null, touched: true, limited: false };
    // A search that never reached the goal cell under any heading cannot be
    // saved by accepting any heading.
    if (!found.cells && found.touched && !found.limited) found = this.search(start, startDir, goal, -1, bundle);
    if (found.limited) return "limited";
    if (!found.cells) return null;
    return rails([portPoint(s), ...found.cells.map((c) => this.centre(c)), portPoint(t)], s.side, t.side);
  }

  /** A necessary condition for a path: the first step and the goal touch one region of free cells. */
  private mayReach(start: number, dir: number, goal: number): boolean {
    if (start === goal) return true;
    const next = this.step(start, dir);
    if (next < 0) return false;
    if (next === goal) return true;
    if (this.blocked[next] === 1) return false;
    const comp = this.regions();
    const want = comp[next];
    if (this.blocked[goal] === 0) return comp[goal] === want;
    for (let d = 0; d < 4; d++) {
      const n = this.step(goal, d);
      if (n >= 0 && this.blocked[n] === 0 && comp[n] === want) return true;
    }
    return false;
  }

  private step(cell: number, dir: number): number {
    const c = (cell % this.cols) + DX[dir]!;
    const r = Math.floor(cell / this.cols) + DY[dir]!;
    return c < 0 || r < 0 || c >= this.cols || r >= this.rows ? -1 : r * this.cols + c;
  }

  /** Connected regions of free cells, labelled once (boxes never move under one router). */
  private regions(): Int32Array {
    if (this.components) return this.components;
    const comp = new Int32Array(this.blocked.length).fill(-1);
    const queue = new Int32Array(this.blocked.length);
    let label = 0;
    for (let i = 0; i < comp.length; i++) {
      if (this.blocked[i] === 1 || comp[i] !== -1) continue;
      let head = 0, tail = 0;
      queue[tail++] = i;
      comp[i] = label;
      while (head < tail) {
        const cell = queue[head++]!;
        for (let d = 0; d < 4; d++) {
          const n = this.step(cell, d);
          if (n >= 0 && this.blocked[n] === 0 && comp[n] === -1) {
            comp[n] = label;
            queue[tail++] = n;
          }
        }
      }
      label++;
    }
    this.components = comp;
    return comp;
  }

  private search(start: number, startDir: number, goal: number, goalDir: number, bundle: number): Found {
    const stamp = ++this.stamp;
    const { cols, heap, cost, parent, seen, closed, blocked, congestion, owner } = this;
    const gx = goal % cols, gy = Math.floor(goal / cols);
    // Along a bundle's own cells a step costs less than a cell: bundled edges
    // keep the estimate that never overshoots, so they find the trunk and stay on it.
    const perCell = bundle !== 0 ? CELL * BUNDLE_FACTOR : CELL * GREED;
    const estimate = (cell: number) => (Math.abs((cell % cols) - gx) + Math.abs(Math.floor(cell / cols) - gy)) * perCell;
    heap.clear();
    const first = start * 4 + startDir;
    cost[first] = 0;
    parent[first] = -1;
    seen[first] = stamp;
    heap.push(estimate(start), first);
    let touched = false;
    let expanded = 0;
    while (heap.size > 0) {
      const state = heap.pop();
      if (closed[state] === stamp) continue;
      closed[state] = stamp;
      this.expansions++;
      if (++expanded > SEARCH_LIMIT) return { cells: null, touched, limited: true };
      const cell = state >> 2;
      const dir = state & 3;
      if (cell === goal) {
        touched = true;
        if (goalDir < 0 || dir === goalDir) return { cells: this.trace(state), touched, limited: false };
      }
      const g = cost[state]!;
      for (let nd = 0; nd < 4; nd++) {
        if (nd === (dir + 2) % 4) continue;
        // The first step leaves the box straight on.
        if (state === first && nd !== startDir) continue;
        const next = this.step(cell, nd);
        if (next < 0 || (blocked[next] === 1 && next !== goal)) continue;
        let c = bundle !== 0 && owner[next] === bundle ? CELL * BUNDLE_FACTOR : CELL + congestion[next]! * this.congestionWeight;
        if (nd !== dir) c += TURN;
        const ns = next * 4 + nd;
        const ng = g + c;
        if (seen[ns] === stamp && ng >= cost[ns]!) continue;
        seen[ns] = stamp;
        cost[ns] = ng;
        parent[ns] = state;
        // Among equal estimates the state further along goes first, which keeps
        // the search off the wide plateaus of equally good staircases.
        heap.push(ng + estimate(next) - ng * TIE_BREAK, ns);
      }
    }
    return { cells: null, touched, limited: false };
  }

  private trace(state: number): number[] {
    const cells: number[] = [];
    for (let s = state; s >= 0; s = this.parent[s]!) cells.push(s >> 2);
    return cells.reverse();
  }

  /** Marks the route's cells: congestion for everyone, ownership for its bundle. */
  private commit(points: readonly Point[], bundle: number): void {
    let last = -1;
    for (let i = 1; i < points.length; i++) {
      const a = points[i - 1]!, b = points[i]!;
      const n = Math.max(1, Math.ceil(Math.hypot(b.x - a.x, b.y - a.y) / CELL));
      for (let k = 0; k <= n; k++) {
        const cell = this.cellAt({ x: a.x + ((b.x - a.x) * k) / n, y: a.y + ((b.y - a.y) * k) / n });
        if (cell === last) continue;
        last = cell;
        this.congestion[cell]! += 1;
        for (let d = 0; d < 4; d++) {
          const nb = this.step(cell, d);
          if (nb >= 0) this.congestion[nb]! += 0.4;
        }
        if (bundle !== 0) this.owner[cell] = bundle;
      }
    }
  }
}

/** Without a grid path: three segments through the midpoint for ports on one axis, else an elbow. */
export function straight(s: Port, t: Port): Point[] {
  const a = portPoint(s), b = portPoint(t);
  if (vertical(s.side) && vertical(t.side)) {
    const my = (a.y + b.y) / 2;
    return simplify([a, { x: a.x, y: my }, { x: b.x, y: my }, b]);
  }
  if (!vertical(s.side) && !vertical(t.side)) {
    const mx = (a.x + b.x) / 2;
    return simplify([a, { x: mx, y: a.y }, { x: mx, y: b.y }, b]);
  }
  return simplify(vertical(s.side) ? [a, { x: a.x, y: b.y }, b] : [a, { x: b.x, y: a.y }, b]);
}

const near = (a: number, b: number) => Math.abs(a - b) < 0.01;

export function simplify(points: readonly Point[]): Point[] {
  const out: Point[] = [];
  for (const p of points) {
    const prev = out[out.length - 1];
    if (prev && near(prev.x, p.x) && near(prev.y, p.y)) continue;
    const before = out[out.length - 2];
    if (prev && before && ((near(before.x, prev.x) && near(prev.x, p.x)) || (near(before.y, prev.y) && near(prev.y, p.y)))) out.pop();
    out.push(p);
  }
  return out;
}

/**
 * Cell centres snapped onto straight rails: the run leaving the source lines
 * up with its port, the run reaching the target with its port; any step the
 * snapping leaves slanted becomes a small orthogonal jog.
 */
function rails(raw: readonly Point[], from: Side, to: Side): Point[] {
  const pts = raw.map((p) => ({ x: p.x, y: p.y }));
  const n = pts.length;
  if (n < 3) return simplify(orthogonal(pts));
  const a = pts[0]!, b = pts[n - 1]!;
  const cross = (side: Side) => (vertical(side) ? "x" : "y");
  // The first rail: the run of cells leaving the source on one line.
  const cf = cross(from);
  const firstLine = pts[1]![cf];
  for (let i = 1; i < n - 1 && near(pts[i]![cf], firstLine); i++) pts[i]![cf] = a[cf];
  const ct = cross(to);
  const lastLine = pts[n - 2]![ct];
  for (let i = n - 2; i > 0 && near(pts[i]![ct], lastLine); i--) pts[i]![ct] = b[ct];
  return simplify(orthogonal(simplify(pts)));
}

function orthogonal(pts: readonly Point[]): Point[] {
  const out: Point[] = [];
  for (const p of pts) {
    const prev = out[out.length - 1];
    if (prev && !near(prev.x, p.x) && !near(prev.y, p.y)) {
      if (Math.abs(p.y - prev.y) >= Math.abs(p.x - prev.x)) {
        const my = (prev.y + p.y) / 2;
        out.push({ x: prev.x, y: my }, { x: p.x, y: my });
      } else {
        const mx = (prev.x + p.x) / 2;
        out.push({ x: mx, y: prev.y }, { x: mx, y: p.y });
      }
    }
    out.push(p);
  }
  return out;
}
