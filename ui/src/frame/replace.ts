// A new document never silently takes the place of a file: the name the back
// end will create (".md" added when the writer typed no extension) is looked
// up first, and an existing file is replaced only when the writer confirms
// that exact file. Both shells come through here, the window's save dialog
// (whose own question sees the name before ".md") and the in-page chooser.
import { t, tError } from "../i18n/active";
import type { TextKey } from "../i18n/zh";
import type { Invoke } from "../bridge/invoke";
import type { OverlayBody } from "./view";
import { fileName } from "./settings";

/** What the question needs: the back end, the overlay it opens and the notice it may show. */
export interface ReplaceHost {
  readonly invoke: Invoke;
  openOverlay(o: OverlayBody): void;
  closeOverlay(): void;
  notice(text: string, ms?: number): void;
}

/** The path `doc_new` creates: ".md" is added when the file name has no extension. */
export function finalDocPath(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  // As std::filesystem reads it: a dot after the first character starts an extension.
  return name.lastIndexOf(".") > 0 ? path : `${path}.md`;
}

/** The path to create, or null when the writer kept the existing file (or it could not be looked up). */
export async function pathForNew(host: ReplaceHost, requested: string): Promise<string | null> {
  const path = finalDocPath(requested);
  const question: ReplaceQuestion = {
    title: "confirm.replace.title",
    hint: "confirm.replace.hint",
    failed: (err) => t("notice.openFailed", { err: tError(err) }),
  };
  return (await mayReplaceFile(host, path, question)) ? path : null;
}

/** The words of the question before a file is replaced, and of a failed look-up. */
export interface ReplaceQuestion {
  readonly title: TextKey;
  readonly hint: TextKey;
  readonly failed: (err: unknown) => string;
}

/** True when nothing is at `path` or the writer agreed to replace it; false when kept or not looked up. */
export async function mayReplaceFile(host: ReplaceHost, path: string, question: ReplaceQuestion): Promise<boolean> {
  let exists: boolean;
  try {
    exists = await host.invoke("shell_path_exists", { path });
  } catch (err) {
    host.notice(question.failed(err), 8000);
    return false;
  }
  if (!exists) return true;
  return new Promise((resolve) => {
    const done = (yes: boolean) => {
      host.closeOverlay();
      resolve(yes);
    };
    host.openOverlay({
      kind: "confirm",
      title: t(question.title, { file: fileName(path) }),
      detail: path,
      hint: t(question.hint),
      options: [
        { id: "yes", label: t("confirm.replace.yes"), hotkey: "r" },
        { id: "no", label: t("confirm.replace.no"), hotkey: "n" },
      ],
      // Keeping the file is the default: Enter alone never replaces it.
      highlighted: 1,
      disabled: false,
      onPick: (id) => done(id === "yes"),
      onCancel: () => done(false),
    });
  });
}
