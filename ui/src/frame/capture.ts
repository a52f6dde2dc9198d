// The capture overlay's logic: a one-line thought saved into the inbox as an
// idea or a question, without leaving what the writer was doing.
import { t, tError } from "../i18n/active";
import { isConflictSignal } from "../i18n/errors";
import type { DocSession } from "../doc/session";

export type CaptureKind = "idea" | "question";

export const CAPTURE_CLOSE_MS = 160;

/** Text beginning with a question mark (either width) is always a question. */
export function captureKind(text: string, chosen: CaptureKind): CaptureKind {
  return /^[?？]/.test(text.trimStart()) ? "question" : chosen;
}

export type CaptureResult = { readonly ok: true } | { readonly ok: false; readonly message: string };

export async function saveCapture(s: DocSession, text: string, chosen: CaptureKind): Promise<CaptureResult | null> {
  if (text.trim() === "") return null;
  const busy = () => s.ui.notice(t("notice.transitionBusy"));
  const kind = captureKind(text, chosen);
  try {
    const run = s.queue.guard(() => s.invoke("doc_capture", { text, kind, epoch: s.epoch }), busy);
    if (!run) return null;
    const result = await run;
    s.install(result.snapshot);
    s.markChanged();
    return { ok: true };
  } catch (err) {
    if (isConflictSignal(err)) s.conflictSignalled();
    return { ok: false, message: `${t("spark.failed", { err: tError(err) })}${t("spark.retry")}` };
  }
}
