// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { copyWithOwnIds } from "./svgIds";

const SVG =
  `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" id="m-1">` +
  `<style>#m-1 .node{fill:red} #m-1-x{stroke:blue}</style>` +
  `<defs><marker id="m-1_pointEnd"><path d="M0 0"/></marker><linearGradient id="g"/></defs>` +
  `<path id="m-1-x" marker-end="url(#m-1_pointEnd)" fill="url(#g)"/><use href="#g"/><a href="https://x.org/#g">t</a></svg>`;

function parse(text: string): Element {
  const host = document.createElement("div");
  host.innerHTML = text;
  return host.firstElementChild as Element;
}

describe("copyWithOwnIds", () => {
  it("gives every copy its own ids and keeps its references pointing inside it", () => {
    const svg = parse(SVG);
    const a = copyWithOwnIds(svg);
    const b = copyWithOwnIds(svg);
    const ids = (el: Element) => [el, ...Array.from(el.querySelectorAll("[id]"))].map((e) => e.getAttribute("id"));
    expect(ids(svg)).toEqual(["m-1", "m-1_pointEnd", "g", "m-1-x"]);
    expect(ids(a).some((id) => ids(b).includes(id))).toBe(false);
    const suffix = a.getAttribute("id")?.slice("m-1".length) ?? "";
    expect(ids(a)).toEqual(["m-1", "m-1_pointEnd", "g", "m-1-x"].map((id) => id + suffix));
    const path = a.querySelector("path[marker-end]");
    expect(path?.getAttribute("marker-end")).toBe(`url(#m-1_pointEnd${suffix})`);
    expect(path?.getAttribute("fill")).toBe(`url(#g${suffix})`);
    expect(a.querySelector("use")?.getAttribute("href")).toBe(`#g${suffix}`);
    expect(a.querySelector("style")?.textContent).toBe(`#m-1${suffix} .node{fill:red} #m-1-x${suffix}{stroke:blue}`);
    // An address elsewhere is no reference into the drawing.
    expect(a.querySelector("a")?.getAttribute("href")).toBe("https://x.org/#g");
  });

  it("leaves a drawing without ids as it was", () => {
    const svg = parse(`<svg xmlns="http://www.w3.org/2000/svg"><rect fill="#fff"/></svg>`);
    expect(copyWithOwnIds(svg).outerHTML).toBe(svg.outerHTML);
  });
});
