// The tree index over an installed snapshot: positions in document order,
// depths, subtree ranges and siblings, so navigation and availability checks
// cost O(1) or O(depth) even on documents with tens of thousands of sections.
import type { DocNode } from "../bridge/types";
import { ROOT_ID, sameStrings, stepsOf, type DocIndex } from "../doc/snapshot";

export interface TreeIndex {
  readonly doc: DocIndex;
  /** Node ids in pre-order, the root first. */
  readonly order: readonly string[];
  node(id: string): DocNode | undefined;
  has(id: string): boolean;
  /** Position in `order`, or -1. */
  pos(id: string): number;
  depth(id: string): number;
  /** Ancestors from the top down, the node excluded. */
  ancestors(id: string): string[];
  /** The node and every descendant occupy order[pos .. pos + size). */
  subtreeSize(id: string): number;
  subtree(id: string): readonly string[];
  isAside(id: string): boolean;
  down(id: string): string | undefined;
  up(id: string): string | undefined;
  next(id: string): string | undefined;
  prev(id: string): string | undefined;
  dfsNext(id: string): string | undefined;
  dfsPrev(id: string): string | undefined;
  dfsLast(): string;
  /** True when `id` is `top` or lies below it. */
  within(id: string, top: string): boolean;
  /** The role nodes' home: the single level-1 child of the root, else the root. */
  readonly home: string;
  readonly inbox: string | undefined;
  readonly grave: string | undefined;
}

const cache = new WeakMap<DocIndex, TreeIndex>();
const shapes = new WeakMap<TreeIndex, Shape>();

/** What follows from the children lists alone: positions, depths, subtree sizes, sibling slots, role nodes. */
interface Shape {
  readonly posOf: ReadonlyMap<string, number>;
  readonly depths: Int32Array;
  readonly sizes: Int32Array;
  readonly sibIndex: Int32Array;
  readonly inbox: string | undefined;
  readonly grave: string | undefined;
}

/** One index per installed snapshot: built once, shared by every view. */
export function treeOf(doc: DocIndex): TreeIndex {
  let tree = cache.get(doc);
  if (!tree) {
    tree = carriedOver(doc) ?? buildTree(doc);
    cache.set(doc, tree);
  }
  return tree;
}

/** The index before's shape, when the step to `doc` changed no children list nor role. */
function carriedOver(doc: DocIndex): TreeIndex | undefined {
  const step = stepsOf(doc).find((s) => cache.has(s.prev));
  const shape = step && shapes.get(cache.get(step.prev) as TreeIndex);
  if (!step || !shape) return undefined;
  for (const id of step.ids) {
    const was = step.prev.byId.get(id);
    const now = doc.byId.get(id);
    if (!was || !now || was.parent !== now.parent || was.role !== now.role || !sameStrings(was.children, now.children)) return undefined;
  }
  return treeOver(doc, shape);
}

export function buildTree(doc: DocIndex): TreeIndex {
  return treeOver(doc, shapeOf(doc));
}

function shapeOf(doc: DocIndex): Shape {
  const order = doc.order;
  const n = order.length;
  const posOf = new Map<string, number>();
  order.forEach((id, i) => posOf.set(id, i));
  const depths = new Int32Array(n);
  const sizes = new Int32Array(n).fill(1);
  const sibIndex = new Int32Array(n);
  let inbox: string | undefined;
  let grave: string | undefined;
  for (let i = 0; i < n; i++) {
    const node = doc.byId.get(order[i] as string) as DocNode;
    const p = node.parent === undefined ? -1 : posOf.get(node.parent) ?? -1;
    depths[i] = p < 0 ? 0 : (depths[p] as number) + 1;
    node.children.forEach((c, k) => {
      const ci = posOf.get(c);
      if (ci !== undefined) sibIndex[ci] = k;
    });
    if (node.role === "inbox") inbox = node.id;
    if (node.role === "grave") grave = node.id;
  }
  // Pre-order: a subtree's size is the sum of its children's, gathered bottom-up.
  for (let i = n - 1; i > 0; i--) {
    const parent = doc.byId.get(order[i] as string)?.parent;
    const p = parent === undefined ? -1 : posOf.get(parent) ?? -1;
    if (p >= 0) sizes[p] = (sizes[p] as number) + (sizes[i] as number);
  }
  return { posOf, depths, sizes, sibIndex, inbox, grave };
}

function treeOver(doc: DocIndex, shape: Shape): TreeIndex {
  const { posOf, depths, sizes, sibIndex, inbox, grave } = shape;
  const order = doc.order;
  const n = order.length;
  const node = (id: string) => doc.byId.get(id);
  const pos = (id: string) => posOf.get(id) ?? -1;
  const siblings = (id: string) => {
    const parent = node(id)?.parent;
    return parent === undefined ? undefined : node(parent)?.children;
  };
  const sibling = (id: string, delta: number) => {
    const list = siblings(id);
    const i = pos(id);
    return list && i >= 0 ? list[(sibIndex[i] as number) + delta] : undefined;
  };
  const root = node(ROOT_ID);
  const top = root?.children ?? [];
  const only = top.length === 1 ? node(top[0] as string) : undefined;
  const home = only && only.level === 1 ? only.id : ROOT_ID;

  const tree: TreeIndex = {
    doc,
    order,
    node,
    has: (id) => posOf.has(id),
    pos,
    depth: (id) => {
      const i = pos(id);
      return i < 0 ? 0 : (depths[i] as number);
    },
    ancestors: (id) => {
      const out: string[] = [];
      for (let cur = node(id)?.parent; cur !== undefined; cur = node(cur)?.parent) out.push(cur);
      return out.reverse();
    },
    subtreeSize: (id) => {
      const i = pos(id);
      return i < 0 ? 0 : (sizes[i] as number);
    },
    subtree: (id) => {
      const i = pos(id);
      return i < 0 ? [] : order.slice(i, i + (sizes[i] as number));
    },
    isAside: (id) => {
      for (let cur: string | undefined = id; cur !== undefined; cur = node(cur)?.parent) {
        if (node(cur)?.aside) return true;
      }
      return false;
    },
    down: (id) => node(id)?.children[0],
    up: (id) => node(id)?.parent,
    next: (id) => sibling(id, 1),
    prev: (id) => sibling(id, -1),
    dfsNext: (id) => {
      const i = pos(id);
      return i >= 0 ? order[i + 1] : undefined;
    },
    dfsPrev: (id) => {
      const i = pos(id);
      return i > 0 ? order[i - 1] : undefined;
    },
    dfsLast: () => order[n - 1] ?? ROOT_ID,
    within: (id, topId) => {
      const i = pos(id);
      const j = pos(topId);
      return i >= 0 && j >= 0 && i >= j && i < j + (sizes[j] as number);
    },
    home,
    inbox,
    grave,
  };
  shapes.set(tree, shape);
  return tree;
}

/** Node flags that the palette's availability rules and the guards read. */
export interface NodeFlags {
  readonly isRoot: boolean;
  readonly hasChildren: boolean;
  readonly hasNextSib: boolean;
  readonly hasPrevSib: boolean;
  readonly hasParentAboveRoot: boolean;
  readonly manyNodes: boolean;
  readonly isRoleNode: boolean;
  readonly roleMisplaced: boolean;
  readonly subtreeHasRole: boolean;
  readonly nextSubtreeHasRole: boolean;
  readonly inGraveyard: boolean;
}

export function subtreeHasRole(tree: TreeIndex, id: string): boolean {
  return [tree.inbox, tree.grave].some((r) => r !== undefined && tree.within(r, id));
}

export function inGraveyard(tree: TreeIndex, id: string): boolean {
  return tree.grave !== undefined && id !== tree.grave && tree.within(id, tree.grave);
}

export function flagsOf(tree: TreeIndex, id: string): NodeFlags {
  const node = tree.node(id);
  const next = tree.next(id);
  const isRoleNode = node?.role !== undefined;
  return {
    isRoot: id === ROOT_ID,
    hasChildren: (node?.children.length ?? 0) > 0,
    hasNextSib: next !== undefined,
    hasPrevSib: tree.prev(id) !== undefined,
    hasParentAboveRoot: tree.depth(id) >= 2,
    manyNodes: tree.order.length > 1,
    isRoleNode,
    roleMisplaced: isRoleNode && node?.parent !== tree.home,
    subtreeHasRole: subtreeHasRole(tree, id),
    nextSubtreeHasRole: next !== undefined && subtreeHasRole(tree, next),
    inGraveyard: inGraveyard(tree, id),
  };
}
