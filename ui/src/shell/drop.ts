// Files dropped on the window become materials of the node under the pointer
// (or the focused node), imported one after another.
import { t, tError } from "../i18n/active";
import { isInSubtree } from "../doc/snapshot";
import type { Shell } from "./controller";

export function graveyardId(shell: Shell): string | null {
  const index = shell.session.index;
  if (!index) return null;
  for (const node of index.byId.values()) if (node.role === "grave") return node.id;
  return null;
}

export async function importDropped(shell: Shell, paths: readonly string[], target: string | null): Promise<void> {
  const { session } = shell;
  const index = session.index;
  if (!index || paths.length === 0) return;
  const anchor = target && index.byId.has(target) ? target : session.focus;
  const grave = graveyardId(shell);
  if (grave && isInSubtree(index, anchor, grave)) {
    shell.notice(t("notice.graveyardReadonly"));
    return;
  }
  let imported = 0;
  for (const path of paths) {
    try {
      await shell.invoke("material_import_file", { path, anchor });
      imported += 1;
    } catch (err) {
      shell.notice(tError(err), 8000);
    }
  }
  if (imported === 0) return;
  const node = session.index?.byId.get(anchor);
  const title = node ? (node.role === "inbox" ? t("node.role.inbox") : node.title || t("tree.untitled")) : "";
  shell.notice(t("notice.imported", { n: imported, title }));
}
