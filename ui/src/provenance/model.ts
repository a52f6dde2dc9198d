// The provenance chart's data apart from drawing: the answer's sources
// folded into the rows the chart shows (dictation of every kind together,
// unknown sources as "other"), largest first with the writer's own typing
// always on top, and the writer's share.
import type { ProvenanceAnswer } from "../bridge/types";
import type { TextKey } from "../i18n/zh";

export interface Bar {
  readonly key: TextKey;
  readonly chars: number;
  readonly own: boolean;
}

const KNOWN: Readonly<Record<string, TextKey>> = {
  "typed-self": "prov.typed-self",
  "pasted-ai": "prov.pasted-ai",
  "pasted-human": "prov.pasted-human",
  "pasted-reference": "prov.pasted-reference",
  "pasted-external": "prov.pasted-external",
  "moved-self": "prov.moved-self",
  distilled: "prov.distilled",
  captured: "prov.captured",
};

export function labelOf(source: string): TextKey {
  if (source.startsWith("dictated")) return "prov.dictated";
  return KNOWN[source] ?? "prov.other";
}

export function bars(bySource: Readonly<Record<string, number>>): Bar[] {
  const sums = new Map<TextKey, number>();
  for (const [source, n] of Object.entries(bySource)) {
    if (n <= 0) continue;
    const key = labelOf(source);
    sums.set(key, (sums.get(key) ?? 0) + n);
  }
  return [...sums]
    .map(([key, chars]) => ({ key, chars, own: key === "prov.typed-self" }))
    .sort((a, b) => Number(b.own) - Number(a.own) || b.chars - a.chars);
}

/** The writer's own typing as a whole percent of all inserted text. */
export function ownShare(p: ProvenanceAnswer): number {
  if (p.total <= 0) return 0;
  return Math.round((100 * (p.bySource["typed-self"] ?? 0)) / p.total);
}
