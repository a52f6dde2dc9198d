// Where the writer left each section: the cursor and the first line in view,
// per document, kept in the page's local storage ("plumeo:places") so that
// resuming a document, even after a reload, puts the next key where the
// writer was. Bounded: the newest documents and, in each, the newest sections.
import type { KeyValueStore } from "../frame/settings";

export interface Place {
  /** The cursor's text offset. */
  readonly at: number;
  /** The text offset of the first line in view. */
  readonly top: number;
}

const KEY = "plumeo:places";
export const PLACES_DOCS = 12;
export const PLACES_NODES = 120;

type Entry = [node: string, at: number, top: number];
type DocPlaces = [path: string, entries: Entry[]];

export class Places {
  constructor(private readonly store: KeyValueStore) {}

  get(path: string, node: string): Place | null {
    const entry = this.read().find(([p]) => p === path)?.[1].find(([n]) => n === node);
    return entry ? { at: entry[1], top: entry[2] } : null;
  }

  /** The newest place of a section goes first; the oldest beyond the bounds are let go. */
  set(path: string, node: string, place: Place): void {
    const docs = this.read();
    const old = docs.find(([p]) => p === path)?.[1] ?? [];
    const entry: Entry = [node, place.at, place.top];
    const entries = [entry, ...old.filter(([n]) => n !== node)].slice(0, PLACES_NODES);
    const doc: DocPlaces = [path, entries];
    const next = [doc, ...docs.filter(([p]) => p !== path)].slice(0, PLACES_DOCS);
    try {
      this.store.setItem(KEY, JSON.stringify(next));
    } catch {
      // A full or refused storage only costs the resume position.
    }
  }

  /** A damaged value reads as nothing remembered, entry by entry. */
  private read(): DocPlaces[] {
    let raw: unknown;
    try {
      raw = JSON.parse(this.store.getItem(KEY) ?? "[]");
    } catch {
      return [];
    }
    if (!Array.isArray(raw)) return [];
    const out: DocPlaces[] = [];
    for (const doc of raw) {
      if (!Array.isArray(doc) || typeof doc[0] !== "string" || !Array.isArray(doc[1])) continue;
      const entries = (doc[1] as unknown[]).filter(isEntry);
      out.push([doc[0], entries]);
    }
    return out;
  }
}

function isEntry(e: unknown): e is Entry {
  return Array.isArray(e) && typeof e[0] === "string" && isOffset(e[1]) && isOffset(e[2]);
}

function isOffset(n: unknown): n is number {
  return typeof n === "number" && Number.isInteger(n) && n >= 0;
}
