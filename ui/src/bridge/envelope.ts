// Both shells answer a command with one envelope: {"ok": result} or {"err": "…"}.
// The window's handler may hand the envelope over as an object or as JSON text.

/** A failed command; `message` is the back end's error string, unchanged. */
export class CommandError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CommandError";
  }
}

export type Envelope = { readonly ok: unknown } | { readonly err: string };

export function decodeEnvelope(reply: unknown): Envelope {
  let value = reply;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return { err: `malformed reply: ${reply as string}` };
    }
  }
  if (typeof value === "object" && value !== null) {
    if ("err" in value) return { err: String((value as { err: unknown }).err ?? "") };
    if ("ok" in value) return { ok: (value as { ok: unknown }).ok ?? null };
  }
  return { err: "malformed reply" };
}

/** Resolves the envelope's result or throws its error string. */
export function unwrap(envelope: Envelope): unknown {
  if ("err" in envelope) throw new CommandError(envelope.err);
  return envelope.ok;
}

/** Event data arrives as compact JSON; an event without payload carries none. */
export function decodeEventData(data: string): unknown {
  if (data.trim() === "") return null;
  try {
    return JSON.parse(data);
  } catch {
    return data;
  }
}
