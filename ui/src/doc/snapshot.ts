// The installed snapshot and its tree index. A newer snapshot replaces the
// old one, but nodes that did not change keep their object identity, so views
// keyed on node objects redraw only what changed. A change set is installed
// over the revision it names and gives the same tree its snapshot would.
import type { ChangeSet, DocNode, Edge, Snapshot, SnapshotAnswer } from "../bridge/types";
import { LayeredMap } from "./layered";

export const ROOT_ID = "root";

export interface DocIndex {
  readonly snapshot: Snapshot;
  readonly byId: ReadonlyMap<string, DocNode>;
  /** Node ids in document (pre-)order, the root first. */
  readonly order: readonly string[];
  /** Nodes as the back end last sent them, for those whose body changed here since. */
  readonly sent?: ReadonlyMap<string, DocNode>;
}

/**
 * How an index was made from an earlier one when no children list changed
 * (a body on its way, a change set without "structure"): that index and the
 * ids whose nodes differ. Views built over `prev` can then be carried over at
 * the cost of those nodes instead of rebuilt from every section.
 */
export interface Step {
  readonly prev: DocIndex;
  readonly ids: readonly string[];
}

const steps = new WeakMap<DocIndex, readonly Step[]>();
// A body on its way makes an index no view may ever draw before its answer
// replaces it, so a step reaches back this far, not just one index.
const STEPS_KEPT = 3;

/** The steps from earlier indexes to `index`, the nearest first. */
export function stepsOf(index: DocIndex): readonly Step[] {
  return steps.get(index) ?? [];
}

// Only the latest index keeps its steps, so a long run of edits keeps a few indexes alive, not all.
function recordStep(prev: DocIndex, next: DocIndex, ids: readonly string[]): DocIndex {
  const earlier = stepsOf(prev).map((s) => ({ prev: s.prev, ids: [...new Set([...s.ids, ...ids])] }));
  steps.delete(prev);
  steps.set(next, [{ prev, ids }, ...earlier].slice(0, STEPS_KEPT));
  return next;
}

/** The front end keeps the greatest (epoch, rev): older snapshots are refused. */
export function isNewer(current: Snapshot | null, next: SnapshotAnswer): boolean {
  if (!current) return true;
  if (next.epoch !== current.epoch) return next.epoch > current.epoch;
  return next.rev >= current.rev;
}

export function sameStrings(a: readonly string[], b: readonly string[]): boolean {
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
  const byId = LayeredMap.over(index.byId, [[id, changed]], []);
  const nodes = index.snapshot.nodes.map((n) => (n.id === id ? changed : n));
  const sent = new Map(index.sent);
  if (!sent.has(id)) sent.set(id, node);
  return recordStep(index, { snapshot: { ...index.snapshot, nodes }, byId, order: index.order, sent }, [id]);
}

export function isChangeSet(answer: SnapshotAnswer): answer is ChangeSet {
  return "base" in answer;
}

function preorder(byId: ReadonlyMap<string, DocNode>, rootId: string): string[] {
  const order: string[] = [];
  const stack = [rootId];
  // A walk visits each node once, so a broken children list cannot loop it.
  const seen = new Set<string>();
  while (stack.length > 0) {
    const id = stack.pop() as string;
    const node = byId.get(id);
    if (!node || seen.has(id)) continue;
    seen.add(id);
    order.push(id);
    for (let i = node.children.length - 1; i >= 0; i--) stack.push(node.children[i] ?? "");
  }
  return order;
}

function edgesBySource(edges: readonly Edge[]): Map<string, Edge[]> {
  const groups = new Map<string, Edge[]>();
  for (const e of edges) {
    const group = groups.get(e.from);
    if (group) group.push(e);
    else groups.set(e.from, [e]);
  }
  return groups;
}

/** `id` is in the tree the answer gives over `index`, the index the answer was asked from. */
export function survives(index: DocIndex | null, answer: SnapshotAnswer, id: string): boolean {
  if (answer.nodes.some((n) => n.id === id)) return true;
  return isChangeSet(answer) && !answer.removed.includes(id) && (index?.byId.has(id) ?? false);
}

/**
 * The index a change set gives over `prev`, or null when `prev` is not the
 * revision it was made against (the caller then asks for a whole snapshot).
 * Bodies changed here since `prev` arrived go back to what the back end holds,
 * as they would with a whole snapshot.
 */
export function applyChanges(prev: DocIndex, changes: ChangeSet): DocIndex | null {
  const held = prev.snapshot;
  if (held.epoch !== changes.epoch || held.rev !== changes.base || held.path !== changes.path) return null;
  // Every node that differs from prev's object: bodies put back, then the changes.
  const replaced = new Map<string, DocNode>(prev.sent ?? []);
  for (const node of changes.nodes) {
    const old = prev.byId.get(node.id);
    replaced.set(node.id, old && sameNode(old, node) ? old : node);
  }
  const byId = LayeredMap.over(prev.byId, replaced, changes.removed);
  const order = changes.structure ? preorder(byId, changes.rootId) : prev.order;
  const nodes: DocNode[] = [];
  if (changes.structure) {
    for (const id of order) {
      const node = byId.get(id);
      if (node) nodes.push(node);
    }
  } else {
    for (const n of held.nodes) nodes.push(replaced.get(n.id) ?? n);
  }
  let edges = held.edges;
  if (changes.edgeFrom.length > 0 || changes.removed.length > 0 || changes.structure) {
    const groups = edgesBySource(held.edges);
    const fresh = edgesBySource(changes.edges);
    for (const id of changes.edgeFrom) groups.set(id, fresh.get(id) ?? []);
    edges = order.flatMap((id) => groups.get(id) ?? []);
  }
  const { path, rootId, epoch, rev, dirty } = changes;
  const next: DocIndex = { snapshot: { path, rootId, epoch, rev, dirty, nodes, edges }, byId, order };
  return changes.structure || changes.removed.length > 0 ? next : recordStep(prev, next, [...replaced.keys()]);
}

/** An outline-only snapshot with its bodies put in, in the order of its nodes. */
export function filledOutline(outline: Snapshot, bodies: readonly string[]): Snapshot {
  if (bodies.length !== outline.nodes.length) throw new Error("the outline's bodies do not match its sections");
  const { outlineOnly: _, ...rest } = outline;
  return { ...rest, nodes: outline.nodes.map((n, i) => ({ ...n, body: bodies[i] ?? "" })) };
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
