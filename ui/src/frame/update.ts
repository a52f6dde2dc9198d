// The "update" command: check, download and install with progress, then save
// everything and restart. Any failure is shown and nothing restarts. A copy
// that cannot replace itself is told of the release and its page instead of
// being promised an install that would fail.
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
    const notes = info.url ? " " + t("update.notes", { v: info.latest, url: info.url }) : "";
    if (!info.installable) {
      const why = t(`update.blocked.${info.blocked || "build"}` as const, { folder: info.folder });
      shell.notice(t("update.available", { v: info.latest, why, url: info.url || "—" }), 30000);
      return;
    }
    shell.notice(t("update.installing", { v: info.latest }) + notes, 60000);
    await invoke("install_update", {});
    shell.notice(t("update.done", { v: info.latest }) + notes, 60000);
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
