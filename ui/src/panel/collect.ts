// The collect overlay's logic: what the clipboard's text most likely is, and
// the request that keeps it. The kind is a guess the writer can flip.
import type { CollectInput } from "../bridge/types";

export type CollectKind = "link" | "quote";

/** Clipboard text is offered trimmed and cut to this many characters. */
export const PREFILL_CHARS = 4000;

const URL_RE = /^https?:\/\/\S+$/i;
// A bare domain such as example.org or example.org/page: name characters, a dot, two or more letters.
const DOMAIN_RE = /^[\p{L}\p{N}._-]+\.\p{L}{2,}(\/\S*)?$/u;

export function prefill(clipboard: string): string {
  return clipboard.trim().slice(0, PREFILL_CHARS);
}

/** One address without spaces is a link; empty text, anything with white space, or anything else is a quote. */
export function guessKind(text: string): CollectKind {
  const s = text.trim();
  if (s === "" || /\s/.test(s)) return "quote";
  return URL_RE.test(s) || DOMAIN_RE.test(s) ? "link" : "quote";
}

export interface CollectFields {
  readonly kind: CollectKind;
  readonly text: string;
  readonly source: string;
  readonly note: string;
}

/** The `material_collect` input; an empty source or note is left out. */
export function collectInput(anchor: string, f: CollectFields): CollectInput {
  const source = f.source.trim();
  const note = f.note.trim();
  const extra = { ...(note ? { note } : {}) };
  return f.kind === "link"
    ? { kind: "link", anchor, url: f.text.trim(), ...(source ? { title: source } : {}), ...extra }
    : { kind: "quote", anchor, text: f.text.trim(), ...(source ? { cite: source } : {}), ...extra };
}
