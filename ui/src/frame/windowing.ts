// Small window-level rules: interface zoom, the right pane's width, links.

export const ZOOM_MIN = 0.7;
export const ZOOM_MAX = 1.6;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function stepZoom(zoom: number, step: "in" | "out" | "reset"): number {
  switch (step) {
    case "reset":
      return 1;
    case "in":
      return clamp(Math.round((zoom + 0.1) * 10) / 10, ZOOM_MIN, ZOOM_MAX);
    case "out":
      return clamp(Math.round((zoom - 0.1) * 10) / 10, ZOOM_MIN, ZOOM_MAX);
  }
}

export const zoomPercent = (zoom: number) => Math.round(zoom * 100);

/** The divider's keys; null for keys it does not take. */
export function dividerKey(ratio: number, key: string, shift: boolean): number | null {
  const step = shift ? 1 : 5;
  switch (key) {
    case "ArrowLeft":
      return clamp(ratio + step, 25, 75);
    case "ArrowRight":
      return clamp(ratio - step, 25, 75);
    case "Home":
    case "0":
      return 50;
    default:
      return null;
  }
}

/** The right pane's share from the pointer's position across the window. */
export function ratioFromPointer(x: number, width: number): number {
  return clamp(Math.round(((width - x) / width) * 100), 25, 75);
}

/** A link the system browser may open, or null: only web and mail links. */
export function openableLink(text: string): string | null {
  const trimmed = text.trim();
  const withScheme = /^[a-z][a-z0-9+.-]*:/i.test(trimmed) ? trimmed : `https://${trimmed}`;
  return /^(https?:\/\/|mailto:)/i.test(withScheme) ? withScheme : null;
}
