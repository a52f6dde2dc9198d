// The writer's text that the back end has not confirmed, kept in the page's
// local storage as well as in memory: a tab that crashes (or a server that
// dies with the tab) loses nothing, and the next page that opens the
// document sends it. One entry per document path; a node's text leaves the
// entry only when the back end took exactly that text.

export interface KeptStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface UnsentBody {
  readonly node: string;
  readonly title: string;
  readonly body: string;
}

const PREFIX = "plumeo:unsent:";

/** Nothing kept: a session without a page (tests, a static preview). */
export const noKeeping: KeptStore = { getItem: () => null, setItem: () => {}, removeItem: () => {} };

export class UnsentKeeper {
  private path: string | null = null;
  private readonly bodies = new Map<string, UnsentBody>();
  /** The text of each node the back end took, not yet known to be on disk. */
  private readonly taken = new Map<string, string>();

  constructor(private readonly store: KeptStore) {}

  /** The entries of another document stay in storage; this one starts empty in memory. */
  switchTo(path: string | null): void {
    this.path = path;
    this.bodies.clear();
    this.taken.clear();
  }

  keep(entry: UnsentBody): void {
    if (this.bodies.get(entry.node)?.body === entry.body) return;
    this.bodies.set(entry.node, entry);
    this.persist();
  }

  /** The back end took `body` for `node`; it stays kept until a save covers it. */
  landed(node: string, body: string): void {
    if (this.bodies.get(node)?.body === body) this.taken.set(node, body);
  }

  /** What a save that starts now covers. */
  landedNow(): ReadonlyMap<string, string> {
    return new Map(this.taken);
  }

  /** A save that started with `covered` succeeded: that text is on disk. */
  saved(covered: ReadonlyMap<string, string>): void {
    let changed = false;
    for (const [node, body] of covered) {
      if (this.taken.get(node) === body) this.taken.delete(node);
      if (this.bodies.get(node)?.body !== body) continue;
      this.bodies.delete(node);
      changed = true;
    }
    if (changed) this.persist();
  }

  /** The text is safe elsewhere (the file already holds it, or a recovery bundle does). */
  drop(node: string, body: string): void {
    if (this.bodies.get(node)?.body !== body) return;
    this.bodies.delete(node);
    this.taken.delete(node);
    this.persist();
  }

  entries(): UnsentBody[] {
    return [...this.bodies.values()];
  }

  get any(): boolean {
    return this.bodies.size > 0;
  }

  /** What an earlier page left for `path`, taken out of storage into this keeper. */
  takeLeft(path: string): UnsentBody[] {
    let left: UnsentBody[] = [];
    try {
      const parsed: unknown = JSON.parse(this.store.getItem(PREFIX + path) ?? "[]");
      if (Array.isArray(parsed)) left = parsed.filter(isUnsentBody);
    } catch {
      // A damaged entry holds nothing readable.
    }
    for (const b of left) if (!this.bodies.has(b.node)) this.bodies.set(b.node, b);
    return left;
  }

  private persist(): void {
    if (this.path === null) return;
    const key = PREFIX + this.path;
    try {
      if (this.bodies.size === 0) this.store.removeItem(key);
      else this.store.setItem(key, JSON.stringify([...this.bodies.values()]));
    } catch {
      // A full storage keeps the text in memory only; the page says nothing new.
    }
  }
}

function isUnsentBody(v: unknown): v is UnsentBody {
  if (typeof v !== "object" || v === null) return false;
  const o = v as Record<string, unknown>;
  return typeof o.node === "string" && typeof o.title === "string" && typeof o.body === "string";
}
