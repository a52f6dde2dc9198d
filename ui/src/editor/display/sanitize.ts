// Every diagram SVG goes through here before it meets the page: renderer
// output carries user text, so nothing in it may run. DOMPurify's SVG profile
// decides what stays; HTML inside <foreignObject> never does, which is why the
// mermaid renderer draws its labels as SVG text.
import DOMPurify, { type Config } from "dompurify";

const XLINK = "http://www.w3.org/1999/xlink";

const CONFIG = {
  USE_PROFILES: { svg: true, svgFilters: true },
  // Renderers draw repeated shapes with <use>; the hook below keeps it inside the drawing.
  ADD_TAGS: ["use"],
  RETURN_DOM: true,
} satisfies Config;

let purifier: ReturnType<typeof DOMPurify> | null = null;

/** One purifier per page, with the rule for <use>: only a reference to the drawing's own parts. */
function purify(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const p = DOMPurify(window);
  p.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName.toLowerCase() === "image" || node.nodeName.toLowerCase() === "feimage") return holdWebHref(node);
    if (node.nodeName.toLowerCase() !== "use") return;
    for (const name of ["href", "xlink:href"]) {
      const value = node.getAttribute(name);
      if (value !== null && !value.trim().startsWith("#")) node.removeAttribute(name);
    }
    const linked = node.getAttributeNS(XLINK, "href");
    if (linked !== null && !linked.trim().startsWith("#")) node.removeAttributeNS(XLINK, "href");
  });
  purifier = p;
  return p;
}

/**
 * A picture at a web address (a d2 icon) is not fetched here: its address
 * moves to data-web-href, for the display to load once the document allows.
 */
function holdWebHref(node: Element): void {
  for (const attr of Array.from(node.attributes)) {
    if (attr.localName !== "href" && attr.name !== "xlink:href") continue;
    if (!/^\s*https?:/i.test(attr.value)) continue;
    node.removeAttributeNode(attr);
    node.setAttribute("data-web-href", attr.value.trim());
  }
}

/** Cleans renderer output and returns its SVG root element, owned by `doc`. */
export function sanitizeSvg(svg: string, doc: Document = document): Element {
  const root = purify().sanitize(svg, CONFIG)?.querySelector("svg");
  if (!root) throw new Error("no SVG in renderer output");
  return doc.importNode(root, true);
}
