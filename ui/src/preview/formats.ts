// The formats the compiled article is exported to, and the one each document
// was last exported to (in the page's local storage, so the next export
// proposes it again). The back end picks the format from the target's
// extension; these rows give the dialog's filters and the proposed name.
import type { DialogFilter } from "../bridge/commands";
import type { Invoke } from "../doc/ports";
import { PREFIX, type KeyValueStore } from "../frame/settings";

export interface ExportFormat {
  readonly id: string;
  readonly filter: DialogFilter;
  /** The extension the proposed file name gets, without the dot. */
  readonly extension: string;
  /** Writes the compiled document to `path`; answers the path written and what was left out of it. */
  write(invoke: Invoke, path: string): Promise<Written>;
}

export interface Written {
  readonly path: string;
  /** Pictures, HTML and diagrams that could not be embedded, as the text names them. */
  readonly leftOut: readonly string[];
}

const byExtension = (id: string, name: string): ExportFormat => ({
  id,
  filter: { name, extensions: [id] },
  extension: id,
  write: async (invoke, path) => {
    const answer = await invoke("doc_export", { path });
    return typeof answer === "string" ? { path: answer, leftOut: [] } : answer;
  },
});

export const MARKDOWN = byExtension("md", "Markdown");

/** In the order the chooser offers them. */
export const FORMATS: readonly ExportFormat[] = [
  MARKDOWN,
  byExtension("docx", "Word (DOCX)"),
  byExtension("odt", "OpenDocument (ODT)"),
  byExtension("pdf", "PDF"),
  byExtension("epub", "EPUB"),
  byExtension("html", "HTML"),
];

/** The format a path's extension names (any letter case), or null. */
export function formatOfPath(path: string): ExportFormat | null {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return null;
  const ext = name.slice(dot + 1).toLowerCase();
  return FORMATS.find((f) => f.extension === ext) ?? null;
}

/** The format first, then the others: the window's dialog selects the first filter. */
export function filtersFirst(format: ExportFormat): DialogFilter[] {
  return [format.filter, ...FORMATS.filter((f) => f !== format).map((f) => f.filter)];
}

const KEY = `${PREFIX}exportFormats`;
/** Documents remembered; the oldest is forgotten first. */
export const REMEMBERED_MAX = 50;

function remembered(store: KeyValueStore): Record<string, string> {
  try {
    const v: unknown = JSON.parse(store.getItem(KEY) ?? "{}");
    if (typeof v !== "object" || v === null || Array.isArray(v)) return {};
    return Object.fromEntries(Object.entries(v as Record<string, unknown>).filter((e): e is [string, string] => typeof e[1] === "string"));
  } catch {
    return {};
  }
}

/** The format `docPath` was last exported to; Markdown for a document never exported. */
export function lastFormat(store: KeyValueStore, docPath: string): ExportFormat {
  const id = remembered(store)[docPath];
  return FORMATS.find((f) => f.id === id) ?? MARKDOWN;
}

export function rememberFormat(store: KeyValueStore, docPath: string, format: ExportFormat): void {
  const all = remembered(store);
  delete all[docPath];
  all[docPath] = format.id;
  const entries = Object.entries(all).slice(-REMEMBERED_MAX);
  try {
    store.setItem(KEY, JSON.stringify(Object.fromEntries(entries)));
  } catch {
    // A full or refused storage only forgets the choice.
  }
}
