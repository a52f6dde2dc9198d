// The ledger source of dictated text: the companion names its source with
// underscores, the ledger spells sources with hyphens.

export function dictationSource(source: string | undefined | null): string {
  return source ? source.replaceAll("_", "-") : "dictated-self";
}
