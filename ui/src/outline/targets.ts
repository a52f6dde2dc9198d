// Target pickers: which nodes a command may be pointed at. Every node except
// the root, in document order, minus the command's exclusions; some commands
// also offer the root first, labelled with the document's file name.
import { ROOT_ID } from "../doc/snapshot";
import { inGraveyard, subtreeHasRole, type TreeIndex } from "./tree";

export type TargetPurpose = "goto" | "move" | "restore" | "embed" | "link" | "reanchor";

export interface TargetSet {
  /** The root is offered first (labelled with the file name). */
  readonly offerRoot: boolean;
  /** Node ids in document order, the root left out. */
  readonly ids: readonly string[];
}

export function targetsFor(tree: TreeIndex, purpose: TargetPurpose, focus: string): TargetSet {
  const all = tree.order.filter((id) => id !== ROOT_ID);
  const outside = (top: string) => (id: string) => !tree.within(id, top);
  switch (purpose) {
    case "goto":
    case "link":
      return { offerRoot: false, ids: all };
    case "embed":
      return { offerRoot: false, ids: all.filter((id) => id !== focus) };
    case "reanchor":
      return { offerRoot: true, ids: all };
    case "move":
      return { offerRoot: !tree.within(ROOT_ID, focus), ids: all.filter(outside(focus)) };
    case "restore": {
      if (tree.node(focus)?.role !== undefined) {
        return { offerRoot: tree.home === ROOT_ID, ids: tree.home === ROOT_ID ? [] : [tree.home] };
      }
      const grave = tree.grave;
      const keep = (id: string) => !tree.within(id, focus) && (grave === undefined || !tree.within(id, grave));
      return { offerRoot: true, ids: all.filter(keep) };
    }
  }
}

/** The front end's own refusals before a move or restore reaches the back end. */
export function moveRefused(tree: TreeIndex, focus: string): boolean {
  return subtreeHasRole(tree, focus);
}

export function restoreRefused(tree: TreeIndex, focus: string, target: string): boolean {
  const isRole = tree.node(focus)?.role !== undefined;
  if (isRole) return target !== tree.home;
  return subtreeHasRole(tree, focus);
}

export { inGraveyard };
