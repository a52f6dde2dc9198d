// A new document never silently takes the place of a file: the name the back
// end will create (".md" added when the writer typed no extension) is looked
// up first, and an existing file is replaced only when the writer confirms
// that exact file. Both shells come through here, the window's save dialog
// (whose own question sees the name before ".md") and the in-page chooser.
import { t, tError } from "../i18n/active";
import type { FilesHost } from "./files";
import { fileName } from "./settings";

export type ReplaceHost = Pick<FilesHost, "invoke" | "openOverlay" | "closeOverlay" | "notice">;

/** The path `doc_new` creates: ".md" is added when the file name has no extension. */
export function finalDocPath(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  // As std::filesystem reads it: a dot after the first character starts an extension.
  return name.lastIndexOf(".") > 0 ? path : `${path}.md`;
}

/** The path to create, or null when the writer kept the existing file (or it could not be looked up). */
export async function pathForNew(host: ReplaceHost, requested: string): Promise<string | null> {
  const path = finalDocPath(requested);
  let exists: boolean;
  try {
    exists = await host.invoke("shell_path_exists", { path });
  } catch (err) {
    host.notice(t("notice.openFailed", { err: tError(err) }), 8000);
    return null;
  }
  if (!exists) return path;
  return new Promise((resolve) => {
    const done = (chosen: string | null) => {
      host.closeOverlay();
      resolve(chosen);
    };
    host.openOverlay({
      kind: "confirm",
      title: t("confirm.replace.title", { file: fileName(path) }),
      detail: path,
      hint: t("confirm.replace.hint"),
      options: [
        { id: "yes", label: t("confirm.replace.yes"), hotkey: "r" },
        { id: "no", label: t("confirm.replace.no"), hotkey: "n" },
      ],
      // Keeping the file is the default: Enter alone never replaces it.
      highlighted: 1,
      disabled: false,
      onPick: (id) => done(id === "yes" ? path : null),
      onCancel: () => done(null),
    });
  });
}
