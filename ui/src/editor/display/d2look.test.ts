// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { EDGE_LINE_WIDTH, matchMermaidLook, SHAPE_LINE_WIDTH } from "./d2look";

const LOOK = { line: "#6e6a60", fill: "#f4f2ec", ink: "#262420" };

// One node, one edge with its arrowhead and label, as d2's sketch mode draws them.
const DRAWN = `<svg xmlns="http://www.w3.org/2000/svg"><svg class="d2-1 d2-svg">
  <g class="shape"><path id="outline" class="shape stroke-B1 fill-B6" style="stroke-width:2;"/>
  <rect id="streaks" class=" sketch-overlay-B6"/></g>
  <text id="label" class="text-bold fill-N1" fill="#170206">墙</text>
  <text id="edge-label" class="text-italic fill-N2" fill="#535152">路</text>
  <marker><polygon id="marker" class="connection fill-B1" stroke-width="2"/></marker>
  <path id="edge" class="connection stroke-B1" fill="none" style="stroke-width:2;"/>
  <path id="head" class="connection fill-B1" stroke="none" style="stroke-width:0;"/>
  <path id="own" class="shape" stroke="red" fill="gold" style="stroke-width:2;"/>
  <path id="thick" class="shape stroke-B1 fill-B6" style="stroke-width:5;"/>
</svg></svg>`;

function drawn(scale = 1): Element {
  const root = new DOMParser().parseFromString(DRAWN, "image/svg+xml").documentElement;
  matchMermaidLook(root, LOOK, scale);
  return root;
}

const style = (root: Element, id: string) => (root.querySelector(`#${id}`) as SVGElement).style;

describe("a d2 drawing in mermaid's look", () => {
  it.each<[string, string, string]>([
    ["outline", "stroke", LOOK.line],
    ["outline", "fill", LOOK.fill],
    ["outline", "stroke-width", String(SHAPE_LINE_WIDTH)],
    ["edge", "stroke", LOOK.line],
    ["edge", "stroke-width", String(EDGE_LINE_WIDTH)],
    ["head", "fill", LOOK.line],
    ["head", "stroke-width", "0"],
    ["marker", "fill", LOOK.line],
    ["label", "fill", LOOK.ink],
    // What the source set itself stays: its colours, a width other than d2's default, a label's own shade.
    ["own", "stroke", ""],
    ["own", "fill", ""],
    ["thick", "stroke-width", "5"],
    ["edge-label", "fill", ""],
  ])("#%s %s → %j", (id, prop, want) => expect(style(drawn(), id).getPropertyValue(prop)).toBe(want));

  it("drops the streaked overlays", () => expect(drawn().querySelector("#streaks")).toBeNull());

  it("widens its lines against the scale it is shown at", () => {
    const root = drawn(0.5);
    expect(style(root, "outline").getPropertyValue("stroke-width")).toBe(String(SHAPE_LINE_WIDTH * 2));
    expect(style(root, "edge").getPropertyValue("stroke-width")).toBe(String(EDGE_LINE_WIDTH * 2));
  });
});
