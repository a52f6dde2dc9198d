// Text widths for the graph's boxes and labels. The layout takes a measurer
// so the page can use the drawn font while tests stay deterministic.
export type Measure = (text: string, fontSize: number) => number;

/** Code points above this are CJK and count as a full em. */
const CJK_ABOVE = 11903;
const NARROW_EM = 0.55;

/** Estimate by character class: CJK one em, everything else 0.55 em. */
export const emMeasure: Measure = (text, fontSize) => {
  let ems = 0;
  for (const ch of text) ems += (ch.codePointAt(0) ?? 0) > CJK_ABOVE ? 1 : NARROW_EM;
  return ems * fontSize;
};

/**
 * The page's measurer: the canvas's reading of the font the boxes are drawn
 * in, cached per text. Falls back to the estimate where there is no canvas.
 */
export function canvasMeasure(fontFamily: string): Measure {
  const ctx = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
  if (!ctx) return emMeasure;
  const cache = new Map<string, number>();
  return (text, fontSize) => {
    const key = `${fontSize}\n${text}`;
    let w = cache.get(key);
    if (w === undefined) {
      ctx.font = `${fontSize}px ${fontFamily}`;
      w = ctx.measureText(text).width;
      cache.set(key, w);
    }
    return w;
  };
}
