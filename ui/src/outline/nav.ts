// Moving the focus through the tree in structure mode. Pure: each move takes
// the index and the view's state and answers the node to focus, if any.
import { ROOT_ID } from "../doc/snapshot";
import type { NavMove } from "../keys/events";
import type { TreeIndex } from "./tree";

export type { NavMove };

export interface NavState {
  readonly focus: string;
  /** A node other than the root, or null. */
  readonly zoom: string | null;
  readonly columns: boolean;
}

export function navigate(tree: TreeIndex, s: NavState, move: NavMove): string | undefined {
  const zoom = s.zoom !== null && tree.has(s.zoom) ? s.zoom : null;
  const inView = (id: string | undefined) => (id !== undefined && (zoom === null || tree.within(id, zoom)) ? id : undefined);
  switch (move) {
    case "next":
      return s.columns ? tree.next(s.focus) : inView(tree.dfsNext(s.focus));
    case "prev":
      return s.columns ? tree.prev(s.focus) : inView(tree.dfsPrev(s.focus));
    case "out": {
      if (zoom !== null && s.focus === zoom) return undefined;
      const parent = tree.up(s.focus);
      if (s.columns && parent === ROOT_ID) return undefined;
      return parent;
    }
    case "in":
      return tree.down(s.focus);
    case "top":
      return zoom ?? ROOT_ID;
    case "bottom": {
      if (zoom === null) return tree.dfsLast();
      return tree.order[tree.pos(zoom) + tree.subtreeSize(zoom) - 1];
    }
  }
}

/** The rows of the outline: the zoom root's subtree (else the whole tree) as a range of the order. */
export function visibleRange(tree: TreeIndex, zoom: string | null): { readonly start: number; readonly end: number } {
  const top = zoom !== null && tree.has(zoom) ? zoom : ROOT_ID;
  const start = Math.max(0, tree.pos(top));
  return { start, end: start + tree.subtreeSize(top) };
}
