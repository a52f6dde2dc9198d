// The full save (Ctrl+S, leaving a document, quitting, the page going hidden):
// settle every pending edit, save, resend material edits, and repeat up to
// three passes until nothing changed during a pass.
import { t, tError } from "../i18n/active";
import { isConflictSignal } from "../i18n/errors";
import { afterFullSave, type FullSaveOutcome } from "./saveState";
import type { DocSession } from "./session";

export interface SaveAnswer {
  readonly ok: boolean;
  /** The document itself reached the disk in this run. */
  readonly saved: boolean;
  /** Where a forced save kept the version another program wrote. */
  readonly kept?: string;
}

const PASSES = 3;

export async function fullSave(s: DocSession, force = false): Promise<SaveAnswer> {
  if (s.hold.held) {
    s.ui.notice(t("notice.conflictHeld"), 8000);
    return { ok: false, saved: false };
  }
  const run = s.chainSave(() => passes(s, force));
  try {
    return await run;
  } finally {
    await s.journal.flush();
  }
}

async function passes(s: DocSession, force: boolean): Promise<SaveAnswer> {
  let saved = false;
  let outcome: FullSaveOutcome = "unsettled";
  let forceLeft = force;
  let kept: string | undefined;
  for (let pass = 0; pass < PASSES && outcome === "unsettled"; pass++) {
    s.ui.settleInput();
    await s.queue.drain();
    s.editor.closeOpenBlock();
    const revision = s.revision;
    const titleOk = await s.commitTitle();
    await s.flushBodies();
    s.cancelAutoSave();
    const epoch = s.epoch;
    if (epoch === null) return { ok: true, saved };
    if (!titleOk || s.bodies.behind) {
      s.setSaveState("failed");
      return { ok: false, saved };
    }
    s.setSaveState("saving");
    const covered = s.unsent.landedNow();
    try {
      const answer = await s.invoke("doc_save", forceLeft ? { epoch, force: true } : { epoch });
      s.unsent.saved(covered);
      if (typeof answer === "string") kept = answer;
      forceLeft = false;
      saved = true;
    } catch (err) {
      s.ui.notice(t("notice.saveFailed", { err: tError(err) }), 8000);
      if (isConflictSignal(err)) s.conflictSignalled();
      outcome = "failed";
      break;
    }
    await s.materialsSettled();
    if (!(await resendMaterials(s))) {
      outcome = "failed";
      break;
    }
    if (s.revision === revision && !s.queue.mutationsInFlight) outcome = "ok";
  }
  s.setSaveState(afterFullSave(outcome));
  return { ok: outcome === "ok", saved, ...(kept === undefined ? {} : { kept }) };
}

/** Resends owed material edits; drops edits of materials that no longer exist. */
async function resendMaterials(s: DocSession): Promise<boolean> {
  if (s.materials.owedCount === 0) return true;
  let dropped = 0;
  try {
    const listed = await s.invoke("material_list", {});
    dropped = s.materials.keepOnly(listed.map((m) => m.id)).length;
  } catch {
    // Without the list every owed edit is simply tried again.
  }
  const results = await Promise.all(s.materials.take().map((u) => s.sendMaterial(u)));
  const failed = results.filter((ok) => !ok).length + dropped;
  if (failed === 0) return true;
  s.ui.notice(t("notice.materialUnsaved", { n: failed }), 8000);
  return false;
}
