// A finding of the checkers as the front end keeps it, read from the back
// end's answer; anything malformed is dropped rather than drawn at a wrong place.
export interface Flag {
  readonly from: number;
  readonly to: number;
  readonly text: string;
  /** "spell" for the English word checker; anything else came from the confusion table. */
  readonly kind: string;
  readonly suggestions: readonly string[];
  readonly note: string | null;
  readonly key: string;
}

export function readFlags(answer: readonly Readonly<Record<string, unknown>>[]): Flag[] {
  const out: Flag[] = [];
  for (const f of answer) {
    const { from, to, text, kind, suggestions, note, key } = f;
    if (typeof from !== "number" || typeof to !== "number" || to < from) continue;
    if (typeof text !== "string" || typeof kind !== "string" || typeof key !== "string") continue;
    const sugg = Array.isArray(suggestions) ? suggestions.filter((s): s is string => typeof s === "string") : [];
    out.push({ from, to, text, kind, suggestions: sugg, note: typeof note === "string" ? note : null, key });
  }
  return out;
}

/** Who proposed a correction, as the source ledger names it. */
export const byOf = (flag: Flag): "system" | "table" => (flag.kind === "spell" ? "system" : "table");
