// Drawing geometry: edge styles, rounded orthogonal paths, arrowheads, and the
// sketched boxes. Pure: it returns SVG path data for the view to render.
import { RoughGenerator } from "roughjs/bin/generator";
import type { EdgeKind } from "./edges";
import type { Point } from "./router";

export interface EdgeStyle {
  readonly colour: string;
  readonly width: number;
  readonly dash?: string;
  readonly radius: number;
  readonly overlay: boolean;
}

export const EDGE_STYLES: Record<EdgeKind, EdgeStyle> = {
  spine: { colour: "var(--faint)", width: 1, radius: 8, overlay: false },
  "spine-but": { colour: "var(--seal)", width: 1, radius: 8, overlay: false },
  ref: { colour: "var(--dim)", width: 1, dash: "2 5", radius: 16, overlay: true },
  sup: { colour: "var(--vim-blue)", width: 1.6, radius: 16, overlay: true },
  but: { colour: "var(--seal)", width: 1.6, radius: 16, overlay: true },
  embed: { colour: "var(--dim)", width: 1.2, dash: "7 5", radius: 16, overlay: true },
};

const ARROW_LEN = 8;
const ARROW_ANGLE = 0.42;
const EMBED_ARROW_ANGLE = 0.55;
export const DOT_RADIUS = 2.6;

const f = (n: number) => Math.round(n * 10) / 10;

/** The route with its corners rounded, never by more than half of either adjacent segment. */
export function roundedPath(points: readonly Point[], radius: number): string {
  const first = points[0];
  if (!first) return "";
  let d = `M${f(first.x)},${f(first.y)}`;
  for (let i = 1; i < points.length - 1; i++) {
    const a = points[i - 1]!, c = points[i]!, b = points[i + 1]!;
    const la = Math.hypot(c.x - a.x, c.y - a.y), lb = Math.hypot(b.x - c.x, b.y - c.y);
    const r = Math.min(radius, la / 2, lb / 2);
    if (r <= 0) {
      d += ` L${f(c.x)},${f(c.y)}`;
      continue;
    }
    const p = { x: c.x + ((a.x - c.x) * r) / la, y: c.y + ((a.y - c.y) * r) / la };
    const q = { x: c.x + ((b.x - c.x) * r) / lb, y: c.y + ((b.y - c.y) * r) / lb };
    d += ` L${f(p.x)},${f(p.y)} Q${f(c.x)},${f(c.y)} ${f(q.x)},${f(q.y)}`;
  }
  const last = points[points.length - 1]!;
  if (points.length > 1) d += ` L${f(last.x)},${f(last.y)}`;
  return d;
}

/** Two strokes back from the route's end. */
export function arrowHead(points: readonly Point[], kind: EdgeKind): string {
  const end = points[points.length - 1];
  const before = points[points.length - 2];
  if (!end || !before) return "";
  const back = Math.atan2(before.y - end.y, before.x - end.x);
  const spread = kind === "embed" ? EMBED_ARROW_ANGLE : ARROW_ANGLE;
  const wing = (a: number) => `M${f(end.x + ARROW_LEN * Math.cos(a))},${f(end.y + ARROW_LEN * Math.sin(a))} L${f(end.x)},${f(end.y)}`;
  return `${wing(back + spread)} ${wing(back - spread)}`;
}

export interface SketchPath {
  readonly d: string;
  readonly fill: boolean;
}

const generator = new RoughGenerator();

/** A stable seed per node, so a box keeps its sketch from one drawing to the next. */
export function seedOf(id: string): number {
  let h = 2166136261;
  for (let i = 0; i < id.length; i++) h = Math.imul(h ^ id.charCodeAt(i), 16777619);
  return (h >>> 0) % 2147483646 + 1;
}

/** A sketched rectangle: its fill shape and its outline strokes. */
export function sketchBox(x: number, y: number, w: number, h: number, seed: number): SketchPath[] {
  const drawable = generator.rectangle(x, y, w, h, {
    seed,
    roughness: 0.9,
    bowing: 0.6,
    fill: "#000",
    fillStyle: "solid",
    stroke: "#000",
    strokeWidth: 1.1,
  });
  return generator.toPaths(drawable).map((p) => ({ d: p.d, fill: p.fill !== undefined && p.fill !== "none" }));
}
