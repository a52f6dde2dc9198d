// Every diagram SVG goes through here before it meets the page: renderer
// output carries user text, so nothing in it may run.

const DROPPED_ELEMENTS = new Set(["script", "iframe", "object", "embed"]);

/** Strips control characters and white space a browser ignores inside a URL scheme. */
function isScriptUrl(value: string): boolean {
  return value.replace(/[\u0000-\u0020\u007f-\u00a0\s]/g, "").toLowerCase().startsWith("javascript:");
}

/** Removes scripts, event handlers and "javascript:" addresses from `root` and its descendants, in place. */
export function cleanTree(root: Element): void {
  const all = [root, ...Array.from(root.querySelectorAll("*"))];
  for (const el of all) {
    if (DROPPED_ELEMENTS.has(el.localName.toLowerCase())) {
      el.remove();
      continue;
    }
    for (const attr of Array.from(el.attributes)) {
      // Any attribute, not only href and its kin: <set attributeName="href" to="…">
      // writes a value into href later.
      if (attr.name.toLowerCase().startsWith("on") || isScriptUrl(attr.value)) el.removeAttribute(attr.name);
    }
  }
}

/** Parses an SVG document and returns its cleaned root element, owned by `doc`. */
export function sanitizeSvg(svg: string, doc: Document = document): Element {
  const root = parseSvg(svg);
  cleanTree(root);
  return doc.importNode(root, true);
}

function parseSvg(svg: string): Element {
  const xml = new DOMParser().parseFromString(svg, "image/svg+xml");
  const root = xml.documentElement;
  if (root && root.localName === "svg" && !xml.querySelector("parsererror")) return root;
  // Renderers that serialise as HTML (a bare <br> inside labels) are not well-formed XML.
  const html = new DOMParser().parseFromString(`<body>${svg}</body>`, "text/html");
  const found = html.querySelector("svg");
  if (!found) throw new Error("no SVG in renderer output");
  return found;
}
