// The page's style nonce: style elements run only with it (the shells put a
// fresh one in the page's policy and in its meta tag each time they serve it).
// CodeMirror keeps one style element per document, made when the first view
// mounts; drawn diagrams carry style elements of their own.
import { EditorView } from "@codemirror/view";

const PLACEHOLDER = "__PLUMEO_STYLE_NONCE__";

let known: string | null | undefined;

/** The nonce, or null when the page was served without one (a development server). */
export function styleNonce(): string | null {
  if (known !== undefined) return known;
  const meta = typeof document === "undefined" ? null : document.querySelector('meta[name="plumeo-style-nonce"]');
  const value = meta?.getAttribute("content") ?? "";
  known = value === "" || value === PLACEHOLDER ? null : value;
  return known;
}

/** Makes the editor's shared style element now, with the nonce, before any view of the page needs it. */
export function mountEditorStyles(): void {
  const nonce = styleNonce();
  if (nonce === null) return;
  new EditorView({ extensions: EditorView.cspNonce.of(nonce) }).destroy();
}

/** Lets the style elements of a drawing apply. */
export function stampStyles(svg: Element): void {
  const nonce = styleNonce();
  if (nonce === null) return;
  for (const style of Array.from(svg.querySelectorAll("style"))) style.setAttribute("nonce", nonce);
}

let stamping = 0;
let plainCreate: Document["createElement"] | null = null;

/**
 * Runs `render` while every style element the page makes carries the nonce:
 * the mermaid renderer lays its drawing out in the page with one, and its
 * sizes come out wrong without it. Renders may overlap; the page's own
 * createElement comes back when the last one ends.
 */
export async function withStyleNonce<T>(render: () => Promise<T>): Promise<T> {
  const nonce = styleNonce();
  if (nonce === null) return render();
  if (stamping++ === 0) {
    const create = (plainCreate = document.createElement);
    document.createElement = function (this: Document, tag: string, options?: ElementCreationOptions) {
      const el = create.call(this, tag, options);
      if (el.localName === "style") el.setAttribute("nonce", nonce);
      return el;
    } as Document["createElement"];
  }
  try {
    return await render();
  } finally {
    if (--stamping === 0 && plainCreate) {
      document.createElement = plainCreate;
      plainCreate = null;
    }
  }
}
