// The few characters around a finding that let the writer recognise it in a list.
export const CONTEXT_CHARS = 16;

export interface Context {
  readonly before: string;
  readonly after: string;
}

const squeeze = (s: string) => s.replace(/\s+/g, " ");

/** Up to 16 characters each side, white space runs collapsed, "…" where the text goes on. */
export function contextOf(text: string, from: number, to: number): Context {
  const start = Math.max(0, from - CONTEXT_CHARS);
  const end = Math.min(text.length, to + CONTEXT_CHARS);
  const before = (start > 0 ? "…" : "") + squeeze(text.slice(start, from));
  const after = squeeze(text.slice(to, end)) + (end < text.length ? "…" : "");
  return { before, after };
}
