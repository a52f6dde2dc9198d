// A long export's card: which step the converters are at (the back end's
// "export-progress"), a key that cancels it and one that sends it to the
// background, where each step shows as a notice instead. A quick export
// ends before the card would open, so it never flashes; when the export
// ends the card closes and the keyboard goes back where it was.
import type { Events } from "../bridge/commands";
import type { Invoke } from "../doc/ports";
import { t } from "../i18n/active";
import type { Listen } from "../bridge/listen";
import { fileName } from "../frame/settings";
import type { ChooserOverlay, OverlayBody } from "../frame/view";

export interface ProgressHost {
  readonly invoke: Invoke;
  readonly listen?: Listen;
  notice(text: string, ms?: number): void;
  openOverlay(o: OverlayBody): void;
  closeOverlay(): void;
  /** The overlay open now, if any. */
  overlay(): OverlayBody | null;
}

/** How long an export runs before its card opens. */
export const CARD_DELAY_MS = 400;

type Step = Events["export-progress"];

/** The step in the interface's words. */
export function stepText(step: Step): string {
  switch (step.stage) {
    case "read":
    case "write":
    case "retag":
    case "draw":
    case "join":
      return t(`export.stage.${step.stage}`, { done: step.done, total: step.total });
    default:
      return step.stage;
  }
}

/** Follows the export to `path` until the returned function is called, when it ends. */
export function followExport(host: ProgressHost, path: string): () => void {
  let step: Step | null = null;
  let where: "waiting" | "card" | "background" = "waiting";
  let cancelling = false;
  const cancel = () => {
    if (cancelling) return;
    cancelling = true;
    show();
    // Nothing left to call off means it has just ended: its answer says how.
    host.invoke("doc_export_cancel", {}).catch(() => {});
  };
  const card = (): ChooserOverlay => ({
    kind: "confirm",
    title: t("export.progressTitle", { file: fileName(path) }),
    detail: cancelling ? t("export.cancelling") : step ? stepText(step) : t("export.stage.read"),
    hint: t("export.progressHint"),
    options: [
      { id: "cancel", label: t("export.cancel"), hotkey: "c" },
      { id: "background", label: t("export.background"), hotkey: "b" },
    ],
    highlighted: 0,
    disabled: cancelling,
    onPick,
    onCancel: cancel,
  });
  const ours = () => {
    const open = host.overlay();
    return open !== null && "onPick" in open && open.onPick === onPick;
  };
  function onPick(id: string): void {
    if (id === "cancel") return cancel();
    where = "background";
    if (ours()) host.closeOverlay();
    show();
  }
  function show(): void {
    if (where === "card" && ours()) host.openOverlay(card());
    if (where === "background" && step) host.notice(`${t("export.progressTitle", { file: fileName(path) })} · ${stepText(step)}`, 60000);
  }
  const timer = setTimeout(() => {
    // Something else took the keyboard meanwhile: the export goes on where it does not get in the way.
    where = host.overlay() === null ? "card" : "background";
    if (where === "card") host.openOverlay(card());
    else show();
  }, CARD_DELAY_MS);
  const stop = host.listen?.("export-progress", (p) => {
    if (p.path !== path) return;
    step = p;
    show();
  });
  return () => {
    clearTimeout(timer);
    stop?.();
    if (where === "card" && ours()) host.closeOverlay();
  };
}
