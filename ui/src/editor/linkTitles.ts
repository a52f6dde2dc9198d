// Link texts follow their targets' titles, but the back end rewrites them only
// when it saves, and a save answers no snapshot. So after a link's target was
// renamed, the page's copy of the linking bodies is stale until it asks: once
// the next save has landed, it fetches the snapshot and installs it, and the
// editor's saved state of a linking section gives way to the new text.
import type { DocSession } from "../doc/session";
import type { DocIndex } from "../doc/snapshot";

/** True when a node that some link points at has another title in `next` than in `prev` (same document). */
export function linkTargetRenamed(prev: DocIndex, next: DocIndex): boolean {
  if (prev.snapshot.path !== next.snapshot.path || prev.snapshot.epoch !== next.snapshot.epoch) return false;
  for (const edge of next.snapshot.edges) {
    if (edge.dangling) continue;
    const before = prev.byId.get(edge.to);
    const after = next.byId.get(edge.to);
    if (before && after && before.title !== after.title) return true;
  }
  return false;
}

export class LinkTitleFollower {
  private last: DocIndex | null;
  private stale = false;
  private fetching = false;

  constructor(private readonly session: DocSession) {
    this.last = session.index;
    session.subscribe(() => this.changed());
  }

  private changed(): void {
    const s = this.session;
    const index = s.index;
    if (index !== this.last) {
      if (index && this.last && linkTargetRenamed(this.last, index)) this.stale = true;
      else if (!index || index.snapshot.path !== this.last?.snapshot.path) this.stale = false;
      this.last = index;
    }
    if (this.stale && !this.fetching && s.saveState === "saved") void this.refresh();
  }

  private async refresh(): Promise<void> {
    const s = this.session;
    this.stale = false;
    this.fetching = true;
    const revision = s.revision;
    const epoch = s.epoch;
    try {
      const snapshot = await s.invoke("doc_snapshot", {});
      // Anything written meanwhile may be newer than this snapshot: try again after the next save.
      const quiet = s.revision === revision && s.bodiesInFlight === 0 && !s.editor.hasUnsent() && !s.queue.busy;
      if (snapshot.epoch === epoch && s.epoch === epoch && quiet) s.install(snapshot);
      else if (s.epoch === epoch) this.stale = true;
    } catch {
      // A failed look-up leaves the old texts; the next rename or save tries again.
    } finally {
      this.fetching = false;
    }
  }
}
