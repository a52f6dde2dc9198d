// A small, safe rendering of inline Markdown for text shown inside widgets
// (table cells): built from DOM nodes, never from HTML strings.

const INLINE = /(\*\*|__)(.+?)\1|(\*|_)(.+?)\3|~~(.+?)~~|`([^`]+)`|!?\[((?:\\.|[^\]\\])*)\]\([^)]*\)/g;

export function renderInline(text: string, into: HTMLElement): void {
  const doc = into.ownerDocument;
  let at = 0;
  for (const m of text.matchAll(INLINE)) {
    if (m.index > at) into.append(text.slice(at, m.index));
    into.append(part(doc, m));
    at = m.index + m[0].length;
  }
  if (at < text.length) into.append(text.slice(at));
}

function part(doc: Document, m: RegExpMatchArray): Node {
  const wrap = (tag: string, inner: string, cls?: string): HTMLElement => {
    const el = doc.createElement(tag);
    if (cls) el.className = cls;
    renderInline(inner, el);
    return el;
  };
  if (m[2] !== undefined) return wrap("strong", m[2]);
  if (m[4] !== undefined) return wrap("em", m[4]);
  if (m[5] !== undefined) return wrap("s", m[5]);
  if (m[6] !== undefined) {
    const code = doc.createElement("code");
    code.textContent = m[6];
    return code;
  }
  return wrap("span", (m[7] ?? "").replace(/\\(.)/g, "$1"), "cm-md-link");
}
