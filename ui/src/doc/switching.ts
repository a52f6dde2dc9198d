// Switching documents (open, open recent, resume, new, close). The current
// document is left safely first: saved, or, while a conflict is held, kept
// in a recovery bundle. A failure at any step keeps the current document.
import type { BodiesPart, Snapshot } from "../bridge/types";
import { t, tError } from "../i18n/active";
import { isConflictSignal } from "../i18n/errors";
import { fullSave } from "./fullSave";
import type { DocSession } from "./session";
import { restoreUnsent } from "./ownership";
import { filledOutline, firstFocus } from "./snapshot";

export type Switch = { kind: "open"; path: string } | { kind: "new"; path: string } | { kind: "close" };

interface Left {
  readonly rescuePath: string | null;
  readonly keptNotice: string | null;
}

/** The recovery details file sits beside the recovery file. */
export function materialsPathOf(rescuePath: string): string {
  return rescuePath.endsWith(".md") ? `${rescuePath.slice(0, -3)}.materials.json` : `${rescuePath}.materials.json`;
}

export function switchDocument(s: DocSession, to: Switch): Promise<boolean> {
  if (s.choosing || s.queue.busy) {
    s.ui.notice(t("notice.transitionBusy"));
    return Promise.resolve(false);
  }
  if (s.ui.textOverlayOpen()) {
    s.ui.notice(t("notice.overlayBusy"), 8000);
    return Promise.resolve(false);
  }
  return s.queue.run(() => runSwitch(s, to));
}

async function runSwitch(s: DocSession, to: Switch): Promise<boolean> {
  const left = await leave(s);
  if (!left) return false;
  try {
    switch (to.kind) {
      case "open": {
        const opened = await s.invoke("doc_open", { path: to.path, outline: true, ...s.holding });
        installOpened(s, opened);
        if (opened.outlineOnly) await fillBodies(s, opened);
        await restoreUnsent(s);
        return true;
      }
      case "new":
        installOpened(s, await s.invoke("doc_new", { path: to.path, ...s.holding }));
        return true;
      case "close":
        if (left.rescuePath !== null && s.epoch === null) return true;  // already let go, unsaved
        await closed(s, left, s.epoch === null ? null : await s.invoke("doc_close", { epoch: s.epoch }));
        return true;
    }
  } catch (err) {
    const key = to.kind === "close" ? "notice.closeFailed" : "notice.openFailed";
    const text = t(key, { err: tError(err) });
    s.ui.notice(left.keptNotice ? `${left.keptNotice}\n${text}` : text, left.keptNotice ? 20000 : 8000);
    if (isConflictSignal(err)) s.conflictSignalled();
    return false;
  }
}

async function leave(s: DocSession): Promise<Left | null> {
  if (s.epoch === null) return { rescuePath: null, keptNotice: null };
  if (!s.hold.held) {
    if ((await fullSave(s)).ok) return { rescuePath: null, keptNotice: null };
    return s.hold.held ? null : await letGoUnsaved(s);
  }
  await s.queue.drain();
  await s.commitTitle();
  await s.flushBodies();
  await s.queue.drain();
  if (s.editor.hasUnsent() || s.bodies.behind || s.titles.any) {
    s.ui.notice(t("notice.heldIncomplete"), 10000);
    return null;
  }
  await s.materialsSettled();
  s.materials.take();
  const materials = s.materials.recoverable().map(({ id, fields }) => ({ id, fields }));
  try {
    const rescuePath = await s.invoke("doc_rescue_held", { materials, epoch: s.epoch });
    const materialsPath = materialsPathOf(rescuePath);
    const keptNotice = t("notice.keptAsideMaterials", { path: rescuePath, materialsPath });
    s.ui.notice(keptNotice, 20000, true);
    s.ui.reveal(materialsPath);
    return { rescuePath, keptNotice };
  } catch (err) {
    s.ui.notice(t("notice.saveFailed", { err: tError(err) }), 10000);
    return null;
  }
}

/**
 * The file would not take the text (read-only folder, full disk, a drive
 * gone): closing keeps it in a recovery bundle instead, so the writer is never
 * trapped. Null when not even a bundle could be written; the document stays.
 */
export async function letGoUnsaved(s: DocSession): Promise<Left | null> {
  if (s.epoch === null) return null;
  await s.flushBodies();
  if (s.editor.hasUnsent() || s.bodies.behind) {
    s.ui.notice(t("notice.heldIncomplete"), 10000);
    return null;
  }
  try {
    const rescuePath = await s.invoke("doc_close", { epoch: s.epoch });
    const keptNotice = rescuePath === null ? null : t("notice.keptUnsaved", { path: rescuePath });
    if (keptNotice) s.ui.notice(keptNotice, 20000, true);
    await closed(s, { rescuePath, keptNotice }, rescuePath);
    return { rescuePath, keptNotice };
  } catch (err) {
    s.ui.notice(t("notice.saveFailed", { err: tError(err) }), 12000);
    if (isConflictSignal(err)) s.conflictSignalled();
    return null;
  }
}

function installOpened(s: DocSession, snapshot: Snapshot): void {
  s.resetPerDocument();
  s.installOpened(snapshot);
  if (s.index) s.setFocus(firstFocus(s.index));
  s.setSaveState("saved");
  s.ui.recordRecent(snapshot.path);
  const gen = s.docGen;
  s.invoke("proof_ignore_load", { doc: snapshot.path })
    .then((keys) => {
      if (gen === s.docGen) s.setProofIgnore(keys);
    })
    .catch(() => {});
  s.invoke("watch_document", { path: snapshot.path }).catch(() => {});
  s.scheduleContext();
  s.ui.refreshMaterials();
}

/**
 * A large document's outline came ahead of its text. The switch stays open
 * (keys wait, verbs are refused) until the whole snapshot is in; a page left
 * holding empty bodies in place of real ones would send them back.
 */
async function fillBodies(s: DocSession, outline: Snapshot): Promise<void> {
  try {
    s.install(filledOutline(outline, await outlineBodies(s, outline)));
  } catch {
    // The outline's revision is gone (or a part failed): the whole snapshot instead.
  }
  try {
    if (s.index?.snapshot.outlineOnly) s.install(await s.invoke("doc_snapshot", {}));
  } catch (err) {
    if (s.index?.snapshot.outlineOnly) dropOutline(s);
    throw err;
  }
  if (s.index?.snapshot.outlineOnly) {
    dropOutline(s);
    throw new Error("the document's text did not arrive");
  }
}

/** The bodies in parts, each its own answer, so keys are served between them. */
async function outlineBodies(s: DocSession, outline: Snapshot): Promise<string[]> {
  const bodies: string[] = [];
  for (let start: number | null = 0; start !== null; ) {
    const part: BodiesPart = await s.invoke("doc_bodies", { epoch: outline.epoch, rev: outline.rev, start });
    for (const body of part.bodies) bodies.push(body);
    start = part.next;
  }
  return bodies;
}

function dropOutline(s: DocSession): void {
  // Unchanged, so closing it in the back end loses nothing; it would otherwise take captures unseen.
  const epoch = s.epoch;
  s.invoke("doc_close", { epoch }).catch(() => {});
  s.invoke("unwatch_document", {}).catch(() => {});
  s.resetPerDocument();
  s.unload();
  s.setSaveState("none");
  s.changed();
}

async function closed(s: DocSession, left: Left, kept: string | null): Promise<void> {
  if (kept !== null && kept !== left.rescuePath) {
    s.ui.notice(t("notice.keptAsideMoved", { path: kept }), 20000, true);
  }
  s.resetPerDocument();
  await s.journal.flush();
  s.unload();
  s.setSaveState("none");
  s.changed();
  s.invoke("unwatch_document", {}).catch(() => {});
  s.invoke("set_context", { context: { doc: null } }).catch(() => {});
}
