// One drawing may be shown in several places at once (the editor, the
// preview, the columns), each a copy of the same cached SVG. Ids must stay
// unique in the page: a marker or gradient is looked up by id, and a copy in
// a hidden pane would otherwise be the one found, drawing arrows as nothing.

let copies = 0;

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** A copy of `svg` whose ids, and every reference to them, carry a suffix of their own. */
export function copyWithOwnIds(svg: Element): Element {
  const copy = svg.cloneNode(true) as Element;
  const all = [copy, ...Array.from(copy.querySelectorAll("*"))];
  const ids = all.map((el) => el.getAttribute("id")).filter((id): id is string => id !== null && id !== "");
  if (ids.length === 0) return copy;
  const suffix = `-v${++copies}`;
  const known = new Set(ids);
  // Longest first, so an id that begins another is not matched inside it.
  const names = [...known].sort((a, b) => b.length - a.length).map(escapeRe).join("|");
  const inUrl = new RegExp(`url\\(\\s*(['"]?)#(${names})\\1\\s*\\)`, "g");
  const inCss = new RegExp(`#(${names})(?![\\w-])`, "g");
  const attribute = (value: string) =>
    value.startsWith("#") && known.has(value.slice(1)) ? value + suffix : value.replace(inUrl, (_m, q: string, id: string) => `url(${q}#${id}${suffix}${q})`);
  for (const el of all) {
    const id = el.getAttribute("id");
    if (id) el.setAttribute("id", id + suffix);
    for (const attr of Array.from(el.attributes)) {
      if (attr.name !== "id" && attr.value.includes("#")) el.setAttribute(attr.name, attribute(attr.value));
    }
    if (el.localName === "style" && el.textContent) el.textContent = el.textContent.replace(inCss, (_m, id: string) => `#${id}${suffix}`);
  }
  return copy;
}
