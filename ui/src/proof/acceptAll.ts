// What "accept all" changes and what it leaves alone by default. The English
// checker does not know names nor the writer's own spellings: a word in
// capitals is most likely a name, and a word the writer has used elsewhere
// in the document (which accept-all in this section does not touch) was
// kept there on purpose. Both wait for the writer's explicit yes.
import type { Pair } from "./corrections";

export type HeldWhy = "name" | "kept";

export interface Held {
  readonly pair: Pair;
  readonly why: HeldWhy;
}

export interface AllPlan {
  /** Changed when the writer confirms. */
  readonly change: readonly Pair[];
  /** Left alone unless the writer asks for them too. */
  readonly held: readonly Held[];
}

const WORD_CHAR = "[\\p{L}\\p{M}\\p{N}'’]";

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** The words of `wanted` (lower case) that occur as whole words in any of `texts`, ignoring case. */
export function wordsIn(texts: readonly string[], wanted: ReadonlySet<string>): Set<string> {
  const found = new Set<string>();
  if (wanted.size === 0) return found;
  const alternatives = [...wanted].sort((a, b) => b.length - a.length).map(escape).join("|");
  const re = new RegExp(`(?<!${WORD_CHAR})(?:${alternatives})(?!${WORD_CHAR})`, "giu");
  for (const text of texts) {
    for (const m of text.matchAll(re)) {
      found.add(m[0].toLowerCase());
      if (found.size === wanted.size) return found;
    }
  }
  return found;
}

/**
 * Splits the first-suggestion pairs of the open section. `elsewhere`: every
 * other text of the document (other sections' titles and bodies, this
 * section's title). Only English words are held: the confusion table names
 * known misuses, which are safe to change together.
 */
export function planAll(pairs: readonly Pair[], elsewhere: readonly string[]): AllPlan {
  const spell = pairs.filter((p) => p.flag.kind === "spell");
  const isName = (p: Pair) => /^\p{Lu}/u.test(p.flag.text);
  const kept = wordsIn(elsewhere, new Set(spell.filter((p) => !isName(p)).map((p) => p.flag.text.toLowerCase())));
  const change: Pair[] = [];
  const held: Held[] = [];
  for (const p of pairs) {
    if (p.flag.kind !== "spell") change.push(p);
    else if (isName(p)) held.push({ pair: p, why: "name" });
    else if (kept.has(p.flag.text.toLowerCase())) held.push({ pair: p, why: "kept" });
    else change.push(p);
  }
  return { change, held };
}
