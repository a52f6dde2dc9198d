// Availability of a command: its condition evaluated on the focused node's
// flags and the interface state at the moment the palette (or a key) asks.
import type { NodeFlags } from "../outline/tree";
import type { CommandSpec, When } from "../commands/registry";

export interface UiFlags {
  readonly zoomed: boolean;
  readonly marked: boolean;
  /** The side panel or the proofreading panel is open. */
  readonly panelOpen: boolean;
  readonly readerOpen: boolean;
  readonly sessionOpen: boolean;
  /** The right-hand pane is not holding the side panel. */
  readonly slotFree: boolean;
  /** The right-hand pane is empty. */
  readonly columnsOk: boolean;
}

export function holds(when: When, n: NodeFlags, ui: UiFlags): boolean {
  const free = !n.inGraveyard;
  switch (when) {
    case "navDown":
      return n.hasChildren;
    case "notRoot":
      return !n.isRoot;
    case "navNext":
      return n.hasNextSib;
    case "navPrev":
      return n.hasPrevSib;
    case "manyNodes":
      return n.manyNodes;
    case "zoomed":
      return ui.zoomed;
    case "marked":
      return ui.marked;
    case "panelOpen":
      return ui.panelOpen;
    case "readerOpen":
      return ui.readerOpen;
    case "sessionOpen":
      return ui.sessionOpen;
    case "slotFree":
      return ui.slotFree;
    case "columnsOk":
      return ui.columnsOk;
    case "editable":
      return !n.isRoot && free && !n.isRoleNode;
    case "movable":
      return !n.isRoot && free && !n.subtreeHasRole;
    case "childOk":
    case "anchorable":
      return free;
    case "mergeOk":
      return n.hasNextSib && !n.isRoot && free && !n.isRoleNode && !n.nextSubtreeHasRole;
    case "demoteOk":
      return n.hasPrevSib && !n.isRoot && free && !n.isRoleNode;
    case "promoteOk":
      return n.hasParentAboveRoot && free && !n.isRoleNode;
    case "purgeable":
      return n.inGraveyard && !n.subtreeHasRole;
    case "restoreOk":
      return (n.isRoleNode && n.roleMisplaced) || (n.inGraveyard && !n.subtreeHasRole);
  }
}

export function available(command: CommandSpec, n: NodeFlags, ui: UiFlags): boolean {
  return command.when === undefined || holds(command.when, n, ui);
}
