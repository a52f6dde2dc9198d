// Edge labels: each at the middle of its route's longest segment, lifted off
// any box it would cover, then nudged apart from its neighbours for a few rounds.
import type { EdgeKind, RoutedEdge } from "./edges";
import type { Measure } from "./measure";
import type { Point, Rect } from "./router";

export const LABEL_FONT = 12;
const BOX_PAD_X = 3;
const BOX_PAD_Y = 11;
const OFF_BOX = 12;
const ROUNDS = 6;
const MIN_DY = 13;

export interface Label {
  /** Index of the labelled edge. */
  readonly edge: number;
  readonly text: string;
  x: number;
  y: number;
  readonly w: number;
}

function longestMid(points: readonly Point[]): Point {
  let best = 0, at: Point = points[0] ?? { x: 0, y: 0 };
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1]!, b = points[i]!;
    const len = Math.abs(b.x - a.x) + Math.abs(b.y - a.y);
    if (len > best) {
      best = len;
      at = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
    }
  }
  return at;
}

function avoidBoxes(labels: Label[], boxes: readonly Rect[]): void {
  for (const l of labels) {
    for (const b of boxes) {
      const overX = l.x > b.x - l.w / 2 - BOX_PAD_X && l.x < b.x + b.w + l.w / 2 + BOX_PAD_X;
      const overY = l.y > b.y - BOX_PAD_Y && l.y < b.y + b.h + BOX_PAD_Y;
      if (!overX || !overY) continue;
      const above = b.y - OFF_BOX, below = b.y + b.h + OFF_BOX;
      l.y = Math.abs(l.y - above) <= Math.abs(below - l.y) ? above : below;
    }
  }
}

function pushApart(labels: Label[]): void {
  for (let round = 0; round < ROUNDS; round++) {
    let moved = false;
    for (let i = 0; i < labels.length; i++) {
      for (let j = i + 1; j < labels.length; j++) {
        const a = labels[i]!, b = labels[j]!;
        if (Math.abs(a.x - b.x) >= (a.w + b.w) / 2) continue;
        const dy = Math.abs(a.y - b.y);
        if (dy >= MIN_DY) continue;
        const push = (MIN_DY - dy) / 2 + 0.5;
        // The upper one goes up; equal heights part in index order.
        const [up, down] = a.y <= b.y ? [a, b] : [b, a];
        up.y -= push;
        down.y += push;
        moved = true;
      }
    }
    if (!moved) break;
  }
}

/** Labels for the edges whose kind has a text (`textOf` gives none for plain spine edges). */
export function placeLabels(
  edges: readonly RoutedEdge[],
  boxes: readonly Rect[],
  textOf: (kind: EdgeKind) => string | null,
  measure: Measure,
): Label[] {
  const labels: Label[] = [];
  edges.forEach((e, edge) => {
    const text = textOf(e.kind);
    if (!text) return;
    // Siblings share their trunk, so a spine label goes on the branch into its own child.
    const mid = e.kind === "spine-but" ? longestMid(e.points.slice(-2)) : longestMid(e.points);
    labels.push({ edge, text, x: mid.x, y: mid.y, w: measure(text, LABEL_FONT) });
  });
  avoidBoxes(labels, boxes);
  pushApart(labels);
  avoidBoxes(labels, boxes);
  return labels;
}
