// The one question accept-all asks: what it will change, what it leaves
// alone, and whether to change those too. Nothing changes without a yes.
import { t } from "../i18n/active";
import type { ChooserOverlay } from "../frame/view";
import type { AllPlan } from "./acceptAll";
import type { Pair } from "./corrections";

/** At most this many words per line; the rest are counted. */
const SHOWN = 12;

export interface AskHost {
  openOverlay(o: ChooserOverlay): void;
  closeOverlay(): void;
}

function listed(words: readonly string[]): string {
  const shown = words.slice(0, SHOWN).join(" · ");
  return words.length > SHOWN ? t("proof.all.more", { list: shown, n: words.length }) : shown;
}

/** The lines under the question: the changes, then the words left alone by why. */
export function planLines(plan: AllPlan): string {
  const lines: string[] = [];
  if (plan.change.length > 0) {
    lines.push(t("proof.all.change", { list: listed(plan.change.map((p) => `${p.flag.text} → ${p.replacement}`)) }));
  }
  for (const why of ["name", "kept"] as const) {
    const words = plan.held.filter((h) => h.why === why).map((h) => h.pair.flag.text);
    if (words.length > 0) lines.push(t(why === "name" ? "proof.all.name" : "proof.all.kept", { list: listed(words) }));
  }
  return lines.join("\n");
}

/**
 * Asks once; `accept` gets the pairs the writer chose. Leaving the held ones
 * alone is the default, and changing them has no letter of its own: a second
 * press of the key that asked must not rewrite names.
 */
export function askAll(host: AskHost, plan: AllPlan, accept: (pairs: readonly Pair[]) => void): void {
  const held = plan.held.map((h) => h.pair);
  const options = [
    ...(plan.change.length > 0 ? [{ id: "yes", label: t("proof.all.yes", { n: plan.change.length }), hotkey: "y" }] : []),
    ...(held.length > 0 ? [{ id: "all", label: t("proof.all.also", { n: plan.change.length + held.length }) }] : []),
    { id: "no", label: t("proof.all.no"), hotkey: "n" },
  ];
  const close = () => host.closeOverlay();
  host.openOverlay({
    kind: "confirm",
    title: t("proof.all.title"),
    detail: planLines(plan),
    hint: t("proof.all.hint"),
    options,
    // With nothing safe to change, Enter alone must not change the held words.
    highlighted: plan.change.length > 0 ? 0 : options.length - 1,
    disabled: false,
    onPick: (id) => {
      close();
      if (id === "yes") accept(plan.change);
      else if (id === "all") accept([...plan.change, ...held]);
    },
    onCancel: close,
  });
}
