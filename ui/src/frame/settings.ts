// Interface settings kept in the page's local storage under "plumeo:" keys.
// Reading applies each key's bounds, so a damaged value falls back to its default.
import type { Lang } from "../i18n/lookup";

export const PREFIX = "plumeo:";
export const RECENT_MAX = 9;

export interface RecentEntry {
  readonly path: string;
  readonly name: string;
}

/** Where the writer was in a document: the focused node and the mode, for resuming there. */
export interface Position {
  readonly node: string;
  readonly mode: "structure" | "write";
}

export type KeyValueStore = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export const memoryStore = (): KeyValueStore => {
  const m = new Map<string, string>();
  return { getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) };
};

let installed: KeyValueStore | null = null;

/** The store every later part of the page uses (boot installs one that also keeps settings in a file). */
export function installPageStore(store: KeyValueStore): void {
  installed = store;
}

/** Local storage when the page may use it, else a store that forgets on reload. */
export function pageStore(): KeyValueStore {
  if (installed !== null) return installed;
  try {
    if (typeof localStorage !== "undefined") return localStorage;
  } catch {
    // Storage can be refused (private mode, file pages); fall through.
  }
  return memoryStore();
}

export function fileName(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).pop() ?? path;
}

function parseJson(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function numberIn(text: string | null, lo: number, hi: number, fallback: number): number {
  if (text === null || text.trim() === "") return fallback;
  const n = Number(text);
  return Number.isFinite(n) && n >= lo && n <= hi ? n : fallback;
}

export class Settings {
  constructor(
    private readonly store: KeyValueStore,
    private readonly browserLanguage: string,
  ) {}

  private get(key: string): string | null {
    return this.store.getItem(PREFIX + key);
  }

  private set(key: string, value: string | null): void {
    if (value === null) this.store.removeItem(PREFIX + key);
    else this.store.setItem(PREFIX + key, value);
  }

  get lang(): Lang {
    const v = this.get("lang");
    if (v === "zh" || v === "en") return v;
    return this.browserLanguage.toLowerCase().startsWith("zh") ? "zh" : "en";
  }
  set lang(v: Lang) { this.set("lang", v); }

  get vim(): boolean { return this.get("vim") === "1"; }
  set vim(on: boolean) { this.set("vim", on ? "1" : "0"); }

  get liveFix(): boolean { return this.get("liveFix") === "1"; }
  set liveFix(on: boolean) { this.set("liveFix", on ? "1" : "0"); }

  get zoom(): number { return numberIn(this.get("zoom"), 0.7, 1.6, 1); }
  set zoom(v: number) { this.set("zoom", String(v)); }

  get paneRatio(): number {
    const n = numberIn(this.get("paneRatio"), 25, 75, 50);
    return Number.isInteger(n) ? n : 50;
  }
  set paneRatio(v: number) { this.set("paneRatio", String(Math.round(v))); }

  get structView(): "outline" | "columns" { return this.get("structView") === "columns" ? "columns" : "outline"; }
  set structView(v: "outline" | "columns") { this.set("structView", v); }

  get pasteSource(): string { return this.get("pasteSource") ?? "pasted-ai"; }
  set pasteSource(v: string) { this.set("pasteSource", v); }

  get panelScope(): "node" | "subtree" | "document" {
    const v = this.get("panelScope");
    return v === "subtree" || v === "document" ? v : "node";
  }
  set panelScope(v: "node" | "subtree" | "document") { this.set("panelScope", v); }

  get discussionDrafts(): Record<string, { text: string; intent: string }> {
    const v = parseJson(this.get("discussion-drafts"));
    return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, { text: string; intent: string }>) : {};
  }
  set discussionDrafts(v: Record<string, { text: string; intent: string }>) { this.set("discussion-drafts", JSON.stringify(v)); }

  get lastFile(): string | null { return this.get("lastFile"); }
  set lastFile(v: string | null) { this.set("lastFile", v); }

  get recent(): RecentEntry[] {
    const v = parseJson(this.get("recent"));
    if (!Array.isArray(v)) return [];
    const out: RecentEntry[] = [];
    for (const item of v as unknown[]) {
      if (typeof item !== "object" || item === null) continue;
      const { path, name } = item as { path?: unknown; name?: unknown };
      if (typeof path !== "string") continue;
      out.push({ path, name: typeof name === "string" ? name : fileName(path) });
    }
    return out.slice(0, RECENT_MAX);
  }
  set recent(v: readonly RecentEntry[]) { this.set("recent", JSON.stringify(v.slice(0, RECENT_MAX))); }

  /** An opened document becomes the last file and the head of the recent list. */
  recordOpened(path: string): void {
    this.lastFile = path;
    this.recent = [{ path, name: fileName(path) }, ...this.recent.filter((e) => e.path !== path)];
  }

  /** Forgets a path from the lists (never the file itself). */
  forget(path: string): void {
    if (this.lastFile === path) this.lastFile = null;
    this.recent = this.recent.filter((e) => e.path !== path);
    this.keepPositions(this.positions());
  }

  /** Where the writer left a document ("plumeo:positions"), if it is remembered. */
  position(path: string): Position | null {
    return this.positions()[path] ?? null;
  }

  /** Positions are kept only for the documents the start page offers, so the key stays small. */
  setPosition(path: string, at: Position): void {
    this.keepPositions({ ...this.positions(), [path]: at });
  }

  private positions(): Record<string, Position> {
    const v = parseJson(this.get("positions"));
    const out: Record<string, Position> = {};
    if (typeof v !== "object" || v === null || Array.isArray(v)) return out;
    for (const [path, at] of Object.entries(v as Record<string, unknown>)) {
      if (typeof at !== "object" || at === null) continue;
      const { node, mode } = at as { node?: unknown; mode?: unknown };
      if (typeof node === "string" && (mode === "structure" || mode === "write")) out[path] = { node, mode };
    }
    return out;
  }

  private keepPositions(all: Record<string, Position>): void {
    const offered = new Set(this.recent.map((e) => e.path));
    const kept = Object.entries(all).filter(([path]) => offered.has(path) || path === this.lastFile);
    this.set("positions", kept.length > 0 ? JSON.stringify(Object.fromEntries(kept)) : null);
  }
}
