// d2's themes draw near-black outlines two units wide over streaked fills;
// mermaid's hand-drawn look, set up with the page's tokens, draws thin lines
// in the page's dim ink over pale paper. A d2 drawing is redrawn in mermaid's
// colours and widths, so the two kinds read as one family in a section.
// Only what d2's theme chose is changed: a colour or width the writer set stays.

/** What mermaid's hand-drawn look uses, in the page's tokens. */
export interface DiagramLook {
  readonly line: string;
  readonly fill: string;
  readonly ink: string;
}

/** Mermaid's hand-drawn node outlines and edges, in its own units. */
export const SHAPE_LINE_WIDTH = 1.3;
export const EDGE_LINE_WIDTH = 1;

/** The width d2 gives every outline and edge unless the source says otherwise. */
const D2_DEFAULT_WIDTH = "2";

// d2 marks theme colours with classes like stroke-B1 or fill-N7; a colour
// set in the source comes as a plain attribute instead.
const THEME_STROKE = /(?:^|\s)stroke-(?:N|B|AA|AB)\d(?:\s|$)/;
const THEME_FILL = /(?:^|\s)fill-(?:N|B|AA|AB)\d(?:\s|$)/;

/**
 * Restyles a sanitized d2 drawing in place. `scale` is the size the drawing
 * is shown at against its own units, so lines come out as wide on screen as
 * mermaid's.
 */
export function matchMermaidLook(svg: Element, look: DiagramLook, scale: number): void {
  // The sketch overlays are streak patterns laid over each fill: they make the shapes read dark.
  for (const overlay of Array.from(svg.querySelectorAll('[class*="sketch-overlay"]'))) overlay.remove();
  for (const el of Array.from(svg.querySelectorAll<SVGElement>("[class]"))) {
    const cls = el.getAttribute("class") ?? "";
    const shape = /(?:^|\s)shape(?:\s|$)/.test(cls);
    const edge = /(?:^|\s)connection(?:\s|$)/.test(cls);
    if (el.localName === "text") {
      if (THEME_FILL.test(cls) && /(?:^|\s)fill-N1(?:\s|$)/.test(cls)) el.style.setProperty("fill", look.ink);
      continue;
    }
    if (!shape && !edge) continue;
    if (THEME_STROKE.test(cls)) {
      el.style.setProperty("stroke", look.line);
      if (el.style.getPropertyValue("stroke-width") === D2_DEFAULT_WIDTH) {
        const width = (shape ? SHAPE_LINE_WIDTH : EDGE_LINE_WIDTH) / scale;
        el.style.setProperty("stroke-width", String(Math.round(width * 100) / 100));
      }
    }
    // Arrowheads are filled edges; shapes take mermaid's node paper.
    if (THEME_FILL.test(cls)) el.style.setProperty("fill", edge ? look.line : look.fill);
  }
}
