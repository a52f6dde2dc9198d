// The installed snapshot and its tree index. A newer snapshot replaces the
// old one, but nodes that did not change keep their object identity, so views
// keyed on node objects redraw only what changed.
import type { DocNode, Snapshot } from "../bridge/types";

export const ROOT_ID = "root";

export interface DocIndex {
  readonly snapshot: Snapshot;
  readonly byId: ReadonlyMap<string, DocNode>;
  /** Node ids in document (pre-)order, the root first. */
  readonly order: readonly string[];
}

/** The front end keeps the greatest (epoch, rev): older snapshots are refused. */
export function isNewer(current: Snapshot | null, next: Snapshot): boolean {
  if (!current) return true;
  if (next.epoch !== current.epoch) return next.epoch > current.epoch;
  return next.rev >= current.rev;
}

function sameStrings(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

export function sameNode(a: DocNode, b: DocNode): boolean {
  return (
    a.id === b.id && a.level === b.level && a.title === b.title && a.body === b.body &&
    a.aside === b.aside && a.role === b.role && a.render === b.render && a.rel === b.rel &&
    a.epi === b.epi && a.status === b.status && a.parent === b.parent &&
    sameStrings(a.children, b.children)
  );
}

export function buildIndex(next: Snapshot, prev: DocIndex | null): DocIndex {
  const byId = new Map<string, DocNode>();
  const nodes = next.nodes.map((node) => {
    const old = prev?.byId.get(node.id);
    const kept = old && sameNode(old, node) ? old : node;
    byId.set(kept.id, kept);
    return kept;
  });
  const reusedAll = prev !== null && nodes.length === prev.snapshot.nodes.length &&
    nodes.every((n, i) => n === prev.snapshot.nodes[i]);
  const snapshot: Snapshot = { ...next, nodes: reusedAll ? prev.snapshot.nodes : nodes };
  return { snapshot, byId, order: snapshot.nodes.map((n) => n.id) };
}

/** Replaces one node's body in the local copy (a body write on its way). */
export function withBody(index: DocIndex, id: string, body: string): DocIndex {
  const node = index.byId.get(id);
  if (!node || node.body === body) return index;
  const changed: DocNode = { ...node, body };
  const byId = new Map(index.byId);
  byId.set(id, changed);
  const nodes = index.snapshot.nodes.map((n) => (n.id === id ? changed : n));
  return { snapshot: { ...index.snapshot, nodes }, byId, order: index.order };
}

/** True when `id` is `top` or lies below it. */
export function isInSubtree(index: DocIndex, id: string, top: string): boolean {
  for (let cur: string | undefined = id; cur !== undefined; cur = index.byId.get(cur)?.parent) {
    if (cur === top) return true;
    if (!index.byId.has(cur)) return false;
  }
  return false;
}

/** The node that opening a document focuses: the root's first child, else the root. */
export function firstFocus(index: DocIndex): string {
  return index.byId.get(ROOT_ID)?.children[0] ?? ROOT_ID;
}
