// Unsent discussion input, per discussion, kept across reloads. Only
// non-blank drafts are stored; an older stored form, a plain string, is a
// draft to send.

export type Intent = "send" | "distill";

export interface Draft {
  readonly text: string;
  readonly intent: Intent;
}

export const EMPTY_DRAFT: Draft = { text: "", intent: "send" };

export interface DraftStore {
  load(): unknown;
  save(drafts: Record<string, Draft>): void;
}

export function readDrafts(stored: unknown): Record<string, Draft> {
  const out: Record<string, Draft> = {};
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return out;
  for (const [id, v] of Object.entries(stored as Record<string, unknown>)) {
    const draft = readDraft(v);
    if (draft) out[id] = draft;
  }
  return out;
}

function readDraft(v: unknown): Draft | null {
  if (typeof v === "string") return v.trim() === "" ? null : { text: v, intent: "send" };
  if (typeof v !== "object" || v === null) return null;
  const { text, intent } = v as { text?: unknown; intent?: unknown };
  if (typeof text !== "string" || text.trim() === "") return null;
  return { text, intent: intent === "distill" ? "distill" : "send" };
}

export class Drafts {
  constructor(private readonly store: DraftStore) {}

  get(id: string): Draft {
    return readDrafts(this.store.load())[id] ?? EMPTY_DRAFT;
  }

  set(id: string, draft: Draft): void {
    const all = readDrafts(this.store.load());
    if (draft.text.trim() === "") delete all[id];
    else all[id] = draft;
    this.store.save(all);
  }

  /**
   * Clears a draft after its send, unless the writer changed it meanwhile.
   * `intent`: what the input does next, whatever became of the text.
   */
  clearIf(id: string, sent: string, intent?: Intent): void {
    this.set(id, afterSent(this.get(id), sent, intent));
  }
}

/** A draft once `sent` went out: its text goes unless it was changed meanwhile. */
export function afterSent(draft: Draft, sent: string, intent: Intent = draft.intent): Draft {
  return { text: draft.text === sent ? "" : draft.text, intent };
}
