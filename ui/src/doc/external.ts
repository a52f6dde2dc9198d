// Changes made to the file by other programs. With nothing pending locally
// the disk version is reloaded silently; otherwise the back end holds saving
// and the writer chooses between reloading and keeping their edits.
import { t, tError } from "../i18n/active";
import { classifyExternalChange, localWorkPending, type ExternalChange } from "./conflict";
import { fullSave } from "./fullSave";
import type { ConflictHooks, DocSession } from "./session";

/** What a session does on a conflict signal and on an outside change that waited for its snapshot. */
export function conflictHooks(s: DocSession): ConflictHooks {
  return {
    conflict: () => void startConflict(s),
    deferred: (ev) => void handleExternal(s, ev),
  };
}

export function localPending(s: DocSession): boolean {
  return localWorkPending({
    editorUnsent: s.editor.hasUnsent(),
    bodyInFlight: s.bodiesInFlight > 0,
    bodyOwed: s.bodies.behind,
    materialPending: s.materialsPending,
    materialOwed: s.materials.owedCount > 0,
    mutationInFlight: s.queue.mutationsInFlight,
    titleDiffers: s.titleDiffers(),
    renamePending: s.renamesPending,
    saveState: s.saveState,
  });
}

/** The "doc-external-change" event. */
export function onExternalChange(s: DocSession, ev: ExternalChange): void {
  const open = s.index ? { path: s.index.snapshot.path, epoch: s.index.snapshot.epoch } : null;
  switch (classifyExternalChange(open, ev)) {
    case "ignore":
      return;
    case "defer":
      s.deferChange(ev);
      return;
    case "now":
      void handleExternal(s, ev);
      return;
  }
}

async function handleExternal(s: DocSession, ev: ExternalChange): Promise<void> {
  s.noteExternalChange();
  if (localPending(s) || s.hold.held) return startConflict(s);
  const { docGen } = s;
  const held = await s.hold.request(true, ev.epoch);
  if (docGen !== s.docGen || s.epoch !== ev.epoch) return;
  if (held && !localPending(s)) await reload(s, false);
  else await startConflict(s);
}

export async function startConflict(s: DocSession): Promise<void> {
  const epoch = s.epoch;
  if (epoch === null) return;
  await s.hold.request(true, epoch);
  if (s.epoch !== epoch) return;
  if (s.ui.textOverlayOpen()) {
    s.ui.notice(t("notice.conflictDeferred"), 8000);
    s.setConflictPending(true);
  } else {
    s.ui.openConflict();
  }
}

/** A text-holding overlay closed: a conflict that waited for it comes up now. */
export function overlayClosed(s: DocSession): void {
  if (!s.conflictPending) return;
  s.setConflictPending(false);
  s.ui.openConflict();
}

export async function reload(s: DocSession, chosen: boolean): Promise<boolean> {
  const path = s.path;
  const epoch = s.epoch;
  return s.queue.run(async () => {
    if (path === null || s.path !== path || s.epoch !== epoch) return false;
    await s.flushBodies();
    await s.queue.drain();
    await s.materialsSettled();
    s.cancelAutoSave();
    const answer = s.chainSave(() => s.invoke("doc_reload", { chosen }));
    try {
      const snapshot = await answer;
      s.hold.reset();
      s.setConflictPending(false);
      s.nextDocGen();
      s.bodies.reset();
      s.titles.reset();
      s.materials.rebaseEpoch(snapshot.epoch);
      s.install(snapshot);
      s.setSaveState(s.materials.owedCount > 0 ? "failed" : "saved");
      s.ui.closeConflict();
      // Silently reloaded only with nothing unsaved here, so nothing of ours was set aside.
      if (!chosen) s.ui.notice(t("notice.reloadedFromDisk"));
      return true;
    } catch (err) {
      s.ui.notice(tError(err), 8000);
      void startConflict(s);
      return false;
    }
  });
}

export async function chooseReload(s: DocSession): Promise<void> {
  s.setChoosing(true);
  try {
    await reload(s, true);
  } finally {
    s.setChoosing(false);
  }
}

export async function chooseKeep(s: DocSession): Promise<void> {
  const epoch = s.epoch;
  if (epoch === null) return;
  s.setChoosing(true);
  const conflictGen = s.conflictGen;
  try {
    const released = await s.hold.request(false, epoch);
    const answer = released ? await fullSave(s, true) : { ok: false, saved: false };
    if (answer.kept) s.ui.notice(t("notice.theirsKept", { path: answer.kept }), 20000, true);
    if (answer.saved && conflictGen === s.conflictGen) s.ui.closeConflict();
    else if (s.epoch === epoch) await s.hold.request(true, epoch);
  } finally {
    s.setChoosing(false);
  }
}

/** The conflict chooser cannot be cancelled. */
export function conflictCancelRefused(s: DocSession): void {
  s.ui.notice(t("conflict.chooseRequired"), 6000);
}
