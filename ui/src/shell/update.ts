// The "update" command: check, download and install with progress, then save
// everything and restart. Any failure is shown and nothing restarts.
import type { Events } from "../bridge/commands";
import { isTransportError } from "../bridge/link";
import { t, tError } from "../i18n/active";
import { fullSave } from "../doc/fullSave";
import type { Shell } from "./controller";

export async function runUpdate(shell: Shell): Promise<void> {
  const { invoke, session } = shell;
  try {
    shell.notice(t("update.checking"));
    const info = await invoke("check_update", {});
    if (!info.newer) {
      shell.notice(t("update.latest", { v: info.current }));
      return;
    }
    shell.notice(t("update.installing", { v: info.latest }), 60000);
    await invoke("install_update", {});
    shell.notice(t("update.done", { v: info.latest }), 60000);
    const saved = await session.queue.run(async () => (await fullSave(session)).ok);
    if (!saved) {
      shell.notice(t("notice.quitBlocked"), 12000);
      return;
    }
    await invoke("restart_app", {});
  } catch (err) {
    // In browser mode the restart replaces the server under its own answer; the tab reconnects to the new one.
    if (isTransportError(err)) return;
    shell.notice(t("update.failed", { err: tError(err) }), 8000);
  }
}

/** Each progress event replaces the notice for 10 s. */
export function onUpdateProgress(shell: Shell, p: Events["update-progress"]): void {
  shell.notice(t("update.progress", { v: p.v, pct: p.pct }), 10000);
}
