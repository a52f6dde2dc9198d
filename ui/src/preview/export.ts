// Delivering the compiled article: copied to the clipboard, or exported to a
// file the writer chooses (the window's save dialog with a filter per format,
// or in browser mode a path typed in the page with a format field beside it;
// the path's extension is what names the format). The formats and the one each document last used are in formats.ts.
import { fullSave } from "../doc/fullSave";
import type { Invoke } from "../doc/ports";
import type { DocSession } from "../doc/session";
import { t, tError } from "../i18n/active";
import { folderOf } from "../frame/files";
import { mayReplaceFile } from "../frame/replace";
import { fileName, pageStore, type KeyValueStore } from "../frame/settings";
import type { Listen } from "../bridge/listen";
import type { OverlayBody } from "../frame/view";
import { followExport } from "./exportProgress";
import { FORMATS, filtersFirst, formatOfPath, lastFormat, MARKDOWN, rememberFormat, type ExportFormat, type Written } from "./formats";

export { FORMATS, MARKDOWN, type ExportFormat };

/** The document's name without ".md" or ".markdown" (any case), the suffix, the format's extension; in the document's folder. */
export function proposedPath(docPath: string, suffix: string, format: ExportFormat): string {
  const stem = fileName(docPath).replace(/\.(md|markdown)$/i, "");
  const name = `${stem}${suffix}.${format.extension}`;
  const folder = folderOf(docPath);
  return folder === undefined ? name : `${folder.replace(/\/$/, "")}/${name}`;
}

export interface ExportHost {
  readonly invoke: Invoke;
  readonly session: DocSession;
  /** The window has a save dialog; browser mode asks in the page. */
  readonly nativeDialogs: boolean;
  notice(text: string, ms?: number): void;
  openOverlay(o: OverlayBody): void;
  closeOverlay(): void;
  /** The overlay open now, if any: a long export's card closes only itself. */
  overlay(): OverlayBody | null;
  /** The back end's events: a long export's steps. Absent, its card shows no steps. */
  readonly listen?: Listen;
  reveal(path: string): Promise<void>;
  /** Where the last format per document is kept; the page's local storage when absent. */
  readonly store?: KeyValueStore;
}

/** `export`: everything saved first, then a target chosen (in the document's last format unless one is given), written, announced and shown in its folder. */
export async function exportCompiled(host: ExportHost, given?: ExportFormat): Promise<void> {
  const docPath = host.session.path;
  if (docPath === null) return;
  if (!(await fullSave(host.session)).ok) return;
  const store = host.store ?? pageStore();
  const format = given ?? lastFormat(store, docPath);
  const proposed = proposedPath(docPath, t("export.suffix"), format);
  if (host.nativeDialogs) {
    let path: string | null;
    try {
      path = await host.invoke("shell_dialog_save", { filters: filtersFirst(format), defaultPath: proposed });
    } catch (err) {
      host.notice(tError(err), 8000);
      return;
    }
    if (!path) return;
    // A name typed without a known extension gets the selected format's; the dialog asked about the name it saw only.
    const chosen = formatOfPath(path);
    if (chosen === null && overSource(host, docPath, `${path}.${format.extension}`)) return;
    if (chosen === null && !(await mayReplace(host, `${path}.${format.extension}`))) return;
    await write(host, docPath, chosen ?? format, chosen === null ? `${path}.${format.extension}` : path);
    return;
  }
  host.openOverlay({
    kind: "prompt",
    title: t("export.pathTitle"),
    value: proposed,
    allowEmpty: false,
    busy: false,
    choice: {
      label: t("export.format"),
      options: FORMATS.map((f) => ({ id: f.id, label: f.filter.name })),
      picked: format.id,
      onPick: (id, text) => withExtension(text, FORMATS.find((f) => f.id === id) ?? format),
    },
    onConfirm: async (typed) => {
      const path = typed.trim();
      if (path === "" || !path.startsWith("/")) {
        host.notice(t("export.badPath"), 6000);
        return false;
      }
      const chosen = formatOfPath(path);
      if (chosen === null) {
        host.notice(t("export.badFormat", { formats: FORMATS.map((f) => `.${f.extension}`).join(" ") }), 8000);
        return false;
      }
      if (overSource(host, docPath, path)) return false;
      if (!(await mayReplace(host, path))) return false;
      host.closeOverlay();
      void write(host, docPath, chosen, path);
      return true;
    },
  });
}

/** The path with its format's extension swapped for `format`'s, or `format`'s added when it names none. */
export function withExtension(path: string, format: ExportFormat): string {
  const trimmed = path.trim();
  const current = formatOfPath(trimmed);
  const stem = current === null ? trimmed : trimmed.slice(0, trimmed.length - current.extension.length - 1);
  return `${stem}.${format.extension}`;
}

/** The open document itself is never offered for replacing: the export would refuse it after the question. */
function overSource(host: ExportHost, docPath: string, path: string): boolean {
  if (samePath(path, docPath)) host.notice(t("error.export-over-source"), 8000);
  return samePath(path, docPath);
}

/** The same path once "." and repeated "/" are read away (the back end also sees through links). */
function samePath(a: string, b: string): boolean {
  const plain = (p: string) => p.split("/").filter((s) => s !== "" && s !== ".").join("/");
  return plain(a) === plain(b);
}

async function write(host: ExportHost, docPath: string, format: ExportFormat, path: string): Promise<void> {
  let written: Written;
  const ended = followExport(host, path);
  try {
    written = await format.write(host.invoke, path);
  } catch (err) {
    ended();
    host.notice(tError(err), 8000);
    return;
  }
  ended();
  rememberFormat(host.store ?? pageStore(), docPath, format);
  const left = written.leftOut;
  host.notice(
    left.length === 0 ? t("notice.exported", { file: written.path }) : t("notice.exportedLeftOut", { file: written.path, list: left.join(" · ") }),
    left.length === 0 ? 8000 : 16000,
  );
  // Browser mode has no file manager to show it in: the notice names the whole path instead.
  if (host.nativeDialogs) host.reveal(written.path).catch((err: unknown) => host.notice(tError(err), 8000));
}

/** A file already there is replaced only on the writer's word (the window's dialog asks this itself). */
const mayReplace = (host: ExportHost, path: string) =>
  mayReplaceFile(host, path, { title: "export.replaceTitle", hint: "export.replaceHint", failed: (err) => tError(err) });

/** `copy-compiled`: everything saved, then the compiled text to the clipboard. */
export async function copyCompiled(host: Pick<ExportHost, "invoke" | "session" | "notice">, toClipboard: (text: string) => Promise<void>): Promise<void> {
  if (host.session.path === null) return;
  if (!(await fullSave(host.session)).ok) return;
  let text: string;
  try {
    text = await host.invoke("doc_compiled_text", {});
  } catch (err) {
    host.notice(tError(err), 8000);
    return;
  }
  if (text.trim() === "") {
    host.notice(t("preview.empty"));
    return;
  }
  try {
    await toClipboard(text);
  } catch (err) {
    host.notice(tError(err), 8000);
    return;
  }
  host.notice(t("notice.copiedCompiled", { n: [...text].length }));
}

/** The page's clipboard; a hidden text area and the copy command where the asynchronous one is refused. */
export async function pageClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // Fall through to the older route.
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  const ok = document.execCommand("copy");
  area.remove();
  if (!ok) throw new Error("clipboard refused");
}
