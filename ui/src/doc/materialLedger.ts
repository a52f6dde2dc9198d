// Edits of a material's note, title and cite on their way to the back end.
// Every field edit gets a version; an answer or a failure only touches the
// values it carried, so a newer edit typed meanwhile is never overwritten.
// Versions are kept for the document's life so a late answer is never
// mistaken for a newer edit.
import type { MaterialFields, RescueMaterial } from "../bridge/types";

export type Field = keyof MaterialFields;
const FIELDS: readonly Field[] = ["note", "title", "cite"];

export interface MaterialUpdate {
  readonly id: string;
  readonly fields: MaterialFields;
  readonly versions: Readonly<Partial<Record<Field, number>>>;
  readonly epoch: number | null;
}

interface Versioned {
  readonly value: string;
  readonly version: number;
}

interface Entry {
  epoch: number | null;
  readonly newest: Partial<Record<Field, number>>;
  readonly owed: Map<Field, Versioned>;
  readonly inFlight: Map<Field, Versioned>;
}

export class MaterialLedger {
  private readonly entries = new Map<string, Entry>();

  private entry(id: string, epoch: number | null): Entry {
    let e = this.entries.get(id);
    if (!e) this.entries.set(id, (e = { epoch, newest: {}, owed: new Map(), inFlight: new Map() }));
    return e;
  }

  capture(id: string, fields: MaterialFields, epoch: number | null): MaterialUpdate {
    const e = this.entry(id, epoch);
    e.epoch = epoch;
    const versions: Partial<Record<Field, number>> = {};
    for (const f of FIELDS) {
      const value = fields[f];
      if (value === undefined) continue;
      const version = (e.newest[f] ?? 0) + 1;
      e.newest[f] = version;
      versions[f] = version;
      e.inFlight.set(f, { value, version });
      e.owed.delete(f);
    }
    return { id, fields, versions, epoch };
  }

  landed(update: MaterialUpdate): void {
    const e = this.entries.get(update.id);
    if (!e) return;
    for (const f of FIELDS) {
      const v = update.versions[f];
      if (v === undefined) continue;
      if ((e.inFlight.get(f)?.version ?? Infinity) <= v) e.inFlight.delete(f);
      if ((e.owed.get(f)?.version ?? Infinity) <= v) e.owed.delete(f);
    }
  }

  hold(update: MaterialUpdate): void {
    const e = this.entries.get(update.id);
    if (!e) return;
    for (const f of FIELDS) {
      const v = update.versions[f];
      const value = update.fields[f];
      if (v === undefined || value === undefined) continue;
      if ((e.inFlight.get(f)?.version ?? Infinity) <= v) e.inFlight.delete(f);
      if (e.newest[f] === v) e.owed.set(f, { value, version: v });
    }
  }

  /** Moves every owed value into in-flight update records, one per material. */
  take(): MaterialUpdate[] {
    const out: MaterialUpdate[] = [];
    for (const [id, e] of this.entries) {
      if (e.owed.size === 0) continue;
      const fields: Record<string, string> = {};
      const versions: Partial<Record<Field, number>> = {};
      for (const [f, v] of e.owed) {
        fields[f] = v.value;
        versions[f] = v.version;
        e.inFlight.set(f, v);
      }
      e.owed.clear();
      out.push({ id, fields, versions, epoch: e.epoch });
    }
    return out;
  }

  /** The newest unsaved value of each field, for a recovery bundle. */
  recoverable(): (RescueMaterial & { epoch: number | null })[] {
    const out: (RescueMaterial & { epoch: number | null })[] = [];
    for (const [id, e] of this.entries) {
      if (e.owed.size === 0 && e.inFlight.size === 0) continue;
      const fields: Record<string, string> = {};
      for (const f of FIELDS) {
        const owed = e.owed.get(f);
        const flying = e.inFlight.get(f);
        const pick = flying && (!owed || flying.version >= owed.version) ? flying : owed;
        if (pick) fields[f] = pick.value;
      }
      out.push({ id, fields, epoch: e.epoch });
    }
    return out;
  }

  get owedCount(): number {
    let n = 0;
    for (const e of this.entries.values()) if (e.owed.size > 0) n += 1;
    return n;
  }

  get pending(): boolean {
    for (const e of this.entries.values()) if (e.inFlight.size > 0) return true;
    return false;
  }

  /** Drops the materials that are no longer listed and returns their ids. */
  keepOnly(ids: Iterable<string>): string[] {
    const keep = new Set(ids);
    const dropped = [...this.entries.keys()].filter((id) => !keep.has(id));
    for (const id of dropped) this.entries.delete(id);
    return dropped;
  }

  drop(id: string): void {
    this.entries.delete(id);
  }

  rebaseEpoch(epoch: number | null): void {
    for (const e of this.entries.values()) e.epoch = epoch;
  }

  reset(): void {
    this.entries.clear();
  }
}
