// A map read through a small layer of changes over a larger one, so that a
// new version of the document index costs what changed, not a copy of every
// entry. The layer is folded into a plain map once it grows.
const GONE: unique symbol = Symbol("gone");

/** Changes layered beyond this many entries are folded into a plain map. */
export const LAYER_LIMIT = 1024;

export class LayeredMap<K, V> implements ReadonlyMap<K, V> {
  private constructor(
    private readonly base: ReadonlyMap<K, V>,
    private readonly layer: ReadonlyMap<K, V | typeof GONE>,
    readonly size: number,
  ) {}

  /** `prev` with `set` entries written and `remove` keys deleted; `prev` itself is unchanged. */
  static over<K, V>(prev: ReadonlyMap<K, V>, set: Iterable<readonly [K, V]>, remove: Iterable<K>): ReadonlyMap<K, V> {
    const base = prev instanceof LayeredMap ? (prev.base as ReadonlyMap<K, V>) : prev;
    const layer = new Map<K, V | typeof GONE>(prev instanceof LayeredMap ? prev.layer : []);
    let size = prev.size;
    const has = (k: K) => (layer.has(k) ? layer.get(k) !== GONE : base.has(k));
    for (const k of remove) {
      if (has(k)) size -= 1;
      layer.set(k, GONE);
    }
    for (const [k, v] of set) {
      if (!has(k)) size += 1;
      layer.set(k, v);
    }
    const next = new LayeredMap<K, V>(base, layer, size);
    return layer.size > LAYER_LIMIT ? new Map(next) : next;
  }

  get(key: K): V | undefined {
    if (!this.layer.has(key)) return this.base.get(key);
    const v = this.layer.get(key);
    return v === GONE ? undefined : v;
  }

  has(key: K): boolean {
    return this.layer.has(key) ? this.layer.get(key) !== GONE : this.base.has(key);
  }

  /** As a Map iterates: replaced keys where they were, new keys after. */
  *entries(): MapIterator<[K, V]> {
    for (const [k, v] of this.base) {
      if (!this.layer.has(k)) yield [k, v];
      else {
        const now = this.layer.get(k);
        if (now !== GONE && now !== undefined) yield [k, now];
      }
    }
    for (const [k, v] of this.layer) if (v !== GONE && !this.base.has(k)) yield [k, v];
  }

  *keys(): MapIterator<K> {
    for (const [k] of this.entries()) yield k;
  }

  *values(): MapIterator<V> {
    for (const [, v] of this.entries()) yield v;
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.entries();
  }

  forEach(f: (value: V, key: K, map: ReadonlyMap<K, V>) => void): void {
    for (const [k, v] of this.entries()) f(v, k, this);
  }
}
