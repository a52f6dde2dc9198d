// Moving between the graph's boxes with the arrow keys: the next box is the
// nearest one on that side, a box straight ahead counting nearer than one
// off to the side.
export type Step = "left" | "right" | "up" | "down";

interface Box {
  readonly id: string;
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

export const ARROWS: Readonly<Record<string, Step>> = { ArrowLeft: "left", ArrowRight: "right", ArrowUp: "up", ArrowDown: "down" };

/** The box to go to from `from`; the first box when `from` is not drawn; null when nothing lies that way. */
export function neighbour(boxes: readonly Box[], from: string, step: Step): string | null {
  const here = boxes.find((b) => b.id === from);
  if (!here) return boxes[0]?.id ?? null;
  const cx = here.x + here.w / 2, cy = here.y + here.h / 2;
  let best: string | null = null;
  let bestScore = Infinity;
  for (const b of boxes) {
    if (b.id === from) continue;
    const dx = b.x + b.w / 2 - cx, dy = b.y + b.h / 2 - cy;
    const along = step === "right" ? dx : step === "left" ? -dx : step === "down" ? dy : -dy;
    const across = Math.abs(step === "left" || step === "right" ? dy : dx);
    if (along <= 0) continue;
    const score = along + 2 * across;
    if (score < bestScore) [best, bestScore] = [b.id, score];
  }
  return best;
}
