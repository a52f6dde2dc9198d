// Files dropped on the window become materials of the node under the pointer
// (or the focused node), imported one after another: by path in the window,
// by their bytes in browser mode, where a page cannot learn a file's path.
import { t, tError } from "../i18n/active";
import { isInSubtree } from "../doc/snapshot";
import type { Shell } from "./controller";

/** A dropped file: its path (the window) or the file itself (browser mode). */
export type Dropped = string | File;
/** Sends one file's bytes to be imported as a material of `anchor`. */
export type Upload = (file: File, anchor: string) => Promise<unknown>;

/** Where the dropped files' paths may come from. */
export interface DropSource {
  readonly kind: "window" | "browser" | "none";
  readonly canUpload: boolean;
  /** The window's paths of the files just dropped (its page is not shown them). */
  windowPaths(): Promise<string[]>;
}

/**
 * What a drop brings: paths where they can be had (file addresses in the uri
 * list, else the window's own record of the drop), else the files themselves,
 * whose bytes browser mode uploads.
 */
export async function droppedItems(uriList: string, files: readonly File[], source: DropSource): Promise<Dropped[]> {
  const paths = droppedPaths(uriList);
  if (paths.length > 0) return paths;
  if (source.kind === "window") return source.windowPaths();
  return source.canUpload ? [...files] : [];
}

/** Dropped files arrive as file:// addresses in the uri list. */
export function droppedPaths(uriList: string): string[] {
  return uriList
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line.startsWith("file://"))
    .map((uri) => decodeURIComponent(new URL(uri).pathname));
}

export function graveyardId(shell: Shell): string | null {
  const index = shell.session.index;
  if (!index) return null;
  for (const node of index.byId.values()) if (node.role === "grave") return node.id;
  return null;
}

export async function importDropped(
  shell: Shell, items: readonly Dropped[], target: string | null, upload?: Upload,
): Promise<void> {
  const { session } = shell;
  const index = session.index;
  if (!index || items.length === 0) return;
  const anchor = target && index.byId.has(target) ? target : session.focus;
  const grave = graveyardId(shell);
  if (grave && isInSubtree(index, anchor, grave)) {
    shell.notice(t("notice.graveyardReadonly"));
    return;
  }
  let imported = 0;
  for (const item of items) {
    try {
      if (typeof item === "string") await shell.invoke("material_import_file", { path: item, anchor });
      else if (upload) await upload(item, anchor);
      else continue;
      imported += 1;
    } catch (err) {
      shell.notice(tError(err), 8000);
    }
  }
  if (imported === 0) return;
  session.ui.refreshMaterials();
  const node = session.index?.byId.get(anchor);
  const title = node ? (node.role === "inbox" ? t("node.role.inbox") : node.title || t("tree.untitled")) : "";
  shell.notice(t("notice.imported", { n: imported, title }));
}
