// The front end's side of quitting: settle and save, then permit the exit;
// anything unsaved calls the quit off and the window stays.
import { t } from "../i18n/active";
import { fullSave } from "../doc/fullSave";
import { letGoUnsaved } from "../doc/switching";
import type { Shell } from "./controller";
import { holdsText } from "../state/mode";

export const FINAL_RESCUE_MS = 1200;

export async function onAppExiting(shell: Shell): Promise<void> {
  const { session, invoke } = shell;
  await invoke("exit_ack", {}).catch(() => {});
  if (holdsText(shell.view.get().overlay?.kind ?? null)) {
    shell.notice(t("notice.overlayBusy"), 12000);
    await invoke("exit_cancel", {}).catch(() => {});
    return;
  }
  const settled = await session.queue
    .run(async () => (await fullSave(session)).ok || (!session.hold.held && (await letGoUnsaved(session)) !== null))
    .catch(() => false);
  if (!settled) {
    await invoke("exit_cancel", {}).catch(() => {});
    shell.notice(t(session.hold.held ? "notice.conflictHeld" : "notice.quitBlocked"), 12000);
    return;
  }
  // No document transition may start between the save and the exit.
  session.queue.seal();
  try {
    await invoke("exit_now", {});
  } catch {
    session.queue.unseal();
    await invoke("exit_cancel", {}).catch(() => {});
    shell.notice(t("notice.quitBlocked"), 12000);
  }
}

export async function onAppExitingFinal(shell: Shell): Promise<void> {
  const { session, invoke } = shell;
  try {
    await session.flushBodies();
    const materials = session.materials.recoverable().map(({ id, fields }) => ({ id, fields }));
    if (session.hold.held && session.epoch !== null && materials.length > 0) {
      const rescue = invoke("doc_rescue_held", { materials, epoch: session.epoch }).catch(() => null);
      await Promise.race([rescue, new Promise((r) => setTimeout(r, FINAL_RESCUE_MS))]);
    }
  } finally {
    await invoke("exit_now", {}).catch(() => {});
  }
}

export function onQuitSlow(shell: Shell): void {
  shell.notice(t("notice.quitSlow"), 20000);
}
