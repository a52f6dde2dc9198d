// The settings that matter, kept by the back end too (page-settings.json):
// local storage belongs to one origin (scheme, host, port), so the page at
// another address, or in the window's own scheme, would start without them.
// At boot the file fills the keys local storage lacks, before anything reads
// a setting; afterwards every change of a kept key is written through.
import { invoke, sendOnUnload, shellKind } from "../bridge/bridge";
import { installPageStore, pageStore, PREFIX, type KeyValueStore } from "./settings";

/**
 * Language, editor preferences, the start page's documents and where each was
 * left, export choices. Not the unsent text (it has its own path to the back
 * end) nor the cursor places (large, rewritten with every move).
 */
export const KEPT_KEYS: readonly string[] = [
  "lang", "vim", "liveFix", "zoom", "paneRatio", "structView", "pasteSource", "panelScope",
  "lastFile", "recent", "positions", "exportFormats",
].map((k) => PREFIX + k);

const kept = new Set(KEPT_KEYS);

export type Save = (values: Record<string, string | null>) => Promise<unknown>;

/**
 * Local storage wins for the keys it holds (the writer's latest choice at this
 * address); the file fills the rest. Answers the kept keys the file lacks, so
 * settings made before the file existed reach it.
 */
export function mergeKept(store: KeyValueStore, file: Readonly<Record<string, unknown>>): Record<string, string> {
  const missing: Record<string, string> = {};
  for (const key of KEPT_KEYS) {
    const local = store.getItem(key);
    const stored = file[key];
    if (local === null && typeof stored === "string") store.setItem(key, stored);
    else if (local !== null && stored === undefined) missing[key] = local;
  }
  return missing;
}

/** A store that passes every change of a kept key on to the file, gathered over `delayMs`. */
export class WriteThrough implements KeyValueStore {
  private pending: Record<string, string | null> = {};
  private timer: ReturnType<typeof setTimeout> | null = null;
  private warned = false;

  constructor(
    private readonly inner: KeyValueStore,
    private readonly save: Save,
    private readonly delayMs = 300,
  ) {}

  getItem(key: string): string | null {
    return this.inner.getItem(key);
  }

  setItem(key: string, value: string): void {
    this.inner.setItem(key, value);
    this.note(key, value);
  }

  removeItem(key: string): void {
    this.inner.removeItem(key);
    this.note(key, null);
  }

  /** Sends what is gathered now; `send` replaces the command (the page is closing). */
  flush(send: Save = this.save): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const values = this.pending;
    this.pending = {};
    if (Object.keys(values).length === 0) return;
    send(values).catch((e: unknown) => {
      // Local storage still holds the setting: only other addresses miss it.
      if (!this.warned) console.warn("page-settings.json:", e);
      this.warned = true;
    });
  }

  private note(key: string, value: string | null): void {
    if (!kept.has(key)) return;
    this.pending[key] = value;
    this.timer ??= setTimeout(() => this.flush(), this.delayMs);
  }
}

/**
 * Fills local storage from the file, then answers the write-through store.
 * A back end that does not answer within `waitMs` costs only the filling.
 */
export async function keptStore(inner: KeyValueStore, load: () => Promise<Record<string, string>>, save: Save, waitMs = 2000): Promise<WriteThrough> {
  const through = new WriteThrough(inner, save);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), waitMs)));
  const file = await Promise.race([load().catch(() => null), late]);
  clearTimeout(timer);
  if (file !== null) {
    const missing = mergeKept(inner, file);
    if (Object.keys(missing).length > 0) save(missing).catch(() => undefined);
  }
  return through;
}

/** Boot's step before the shell is made: the kept settings in place, and every later change written through. */
export async function restoreKeptSettings(): Promise<void> {
  const store = await keptStore(pageStore(), () => invoke("settings_load", {}), (values) => invoke("settings_save", { values }));
  installPageStore(store);
  // A change made in the last moments still leaves with the closing page.
  const closing: Save = (values) => Promise.resolve(sendOnUnload("settings_save", { values }));
  window.addEventListener("pagehide", () => store.flush(shellKind() === "browser" ? closing : undefined));
}
