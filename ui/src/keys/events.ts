// The event table: for a key event, the first row whose owner matches and
// whose condition holds decides the actions. A row without actions (or no
// row) leaves the key its ordinary effect.
import type { OverlayKind } from "../state/mode";
import { ownerMatches, type KeyEvent, type Owner, type OwnerContext } from "./bindings";

/** A move through the outline, as keys and commands name it. */
export type NavMove = "next" | "prev" | "out" | "in" | "top" | "bottom";

export interface KeyContext extends OwnerContext {
  readonly overlay: OverlayKind | null;
  /** The side panel or the proofreading panel is open. */
  readonly sidePanelOpen: boolean;
  /** The right-hand pane holds the side panel. */
  readonly paneHoldsPanel: boolean;
  readonly vim: boolean;
}

export type Action =
  | { readonly kind: "palette-open"; readonly query: string }
  | { readonly kind: "palette-close" }
  | { readonly kind: "overlay-close" }
  | { readonly kind: "overlay-esc" }
  | { readonly kind: "panel-close" }
  | { readonly kind: "save" }
  | { readonly kind: "capture" }
  | { readonly kind: "help" }
  | { readonly kind: "cycle-focus" }
  | { readonly kind: "toggle-preview" }
  | { readonly kind: "toggle-zen" }
  | { readonly kind: "reveal" }
  | { readonly kind: "zoom"; readonly step: "in" | "out" | "reset" }
  | { readonly kind: "nav"; readonly move: NavMove }
  | { readonly kind: "write" }
  | { readonly kind: "search" }
  | { readonly kind: "command"; readonly id: "add" | "add-before" | "child" | "graveyard" | "undo" | "redo" | "new" | "open" | "close-doc" | "find" }
  | { readonly kind: "panel-enter" }
  | { readonly kind: "panel-leave" }
  | { readonly kind: "leave-write" };

interface Row {
  readonly owner: Owner;
  readonly events: readonly KeyEvent[];
  readonly when?: (c: KeyContext) => boolean;
  readonly actions: (e: KeyEvent) => readonly Action[];
}

const none = () => [];
const act = (...a: Action[]) => () => a;
const NAV: Partial<Record<KeyEvent, NavMove>> = {
  NAV_NEXT: "next", NAV_PREV: "prev", NAV_OUT: "out", NAV_IN: "in", NAV_TOP: "top", NAV_BOTTOM: "bottom",
};
const ZOOM: Partial<Record<KeyEvent, "in" | "out" | "reset">> = { ZOOM_IN: "in", ZOOM_OUT: "out", ZOOM_RESET: "reset" };
const ADD: Partial<Record<KeyEvent, "add" | "add-before" | "child">> = { ADD_AFTER: "add", ADD_BEFORE: "add-before", ADD_CHILD: "child" };

const ROWS: readonly Row[] = [
  { owner: "any", events: ["PALETTE"], when: (c) => c.overlay === null, actions: act({ kind: "palette-open", query: "" }) },
  { owner: "any", events: ["PALETTE"], when: (c) => c.overlay === "palette", actions: act({ kind: "palette-close" }) },
  {
    owner: "any", events: ["PALETTE"], when: (c) => c.overlay === "help" || c.overlay === "about",
    actions: act({ kind: "overlay-close" }, { kind: "palette-open", query: "" }),
  },
  { owner: "any", events: ["PALETTE"], actions: none },
  { owner: "overlay", events: ["ESC"], actions: act({ kind: "overlay-esc" }) },
  { owner: "overlay", events: ["DISMISS"], actions: act({ kind: "overlay-close" }) },
  { owner: "overlay", events: ["CONFIRM"], actions: none },
  { owner: "global", events: ["DISMISS"], when: (c) => c.sidePanelOpen, actions: act({ kind: "panel-close" }) },
  { owner: "global", events: ["DISMISS"], actions: none },
  { owner: "global", events: ["SAVE"], actions: act({ kind: "save" }) },
  { owner: "global", events: ["CAPTURE"], actions: act({ kind: "capture" }) },
  { owner: "global", events: ["HELP"], actions: act({ kind: "help" }) },
  { owner: "global", events: ["CYCLE_FOCUS"], actions: act({ kind: "cycle-focus" }) },
  { owner: "global", events: ["TOGGLE_PREVIEW"], when: (c) => !c.paneHoldsPanel, actions: act({ kind: "toggle-preview" }) },
  { owner: "global", events: ["TOGGLE_PREVIEW"], actions: none },
  { owner: "global", events: ["TOGGLE_ZEN"], actions: act({ kind: "toggle-zen" }) },
  { owner: "global", events: ["REVEAL_DOC"], actions: act({ kind: "reveal" }) },
  { owner: "global", events: ["ZOOM_IN", "ZOOM_OUT", "ZOOM_RESET"], actions: (e) => [{ kind: "zoom", step: ZOOM[e] ?? "reset" }] },
  { owner: "start", events: ["HELP"], actions: act({ kind: "help" }) },
  { owner: "global", events: ["NEW_DOC"], actions: act({ kind: "command", id: "new" }) },
  { owner: "start", events: ["NEW_DOC"], actions: act({ kind: "command", id: "new" }) },
  { owner: "global", events: ["OPEN_DOC"], actions: act({ kind: "command", id: "open" }) },
  { owner: "start", events: ["OPEN_DOC"], actions: act({ kind: "command", id: "open" }) },
  { owner: "global", events: ["CLOSE_DOC"], actions: act({ kind: "command", id: "close-doc" }) },
  {
    owner: "structure", events: ["NAV_NEXT", "NAV_PREV", "NAV_OUT", "NAV_IN", "NAV_TOP", "NAV_BOTTOM"],
    actions: (e) => [{ kind: "nav", move: NAV[e] ?? "next" }],
  },
  { owner: "structure", events: ["CONFIRM"], actions: act({ kind: "write" }) },
  { owner: "structure", events: ["PALETTE_GROUP"], actions: act({ kind: "palette-open", query: ":" }) },
  { owner: "structure", events: ["SEARCH"], actions: act({ kind: "search" }) },
  { owner: "structure", events: ["FIND_ALL"], actions: act({ kind: "command", id: "find" }) },
  { owner: "structure", events: ["ADD_AFTER", "ADD_BEFORE", "ADD_CHILD"], actions: (e) => [{ kind: "command", id: ADD[e] ?? "add" }] },
  { owner: "structure", events: ["DELETE"], actions: act({ kind: "command", id: "graveyard" }) },
  { owner: "structure", events: ["UNDO"], actions: act({ kind: "command", id: "undo" }) },
  { owner: "structure", events: ["REDO"], actions: act({ kind: "command", id: "redo" }) },
  { owner: "structure", events: ["PANEL_FOCUS"], when: (c) => c.sidePanelOpen, actions: act({ kind: "panel-enter" }) },
  { owner: "structure", events: ["PANEL_FOCUS"], actions: none },
  // Zoom and marks are positions, not layers: Escape in structure mode leaves nothing.
  { owner: "structure", events: ["ESC"], actions: none },
  { owner: "write", events: ["ESC"], when: (c) => !c.vim, actions: act({ kind: "leave-write" }) },
  // With vim on, Escape belongs to vim and never leaves write mode.
  { owner: "write", events: ["ESC"], actions: none },
  { owner: "write", events: ["LEAVE_WRITE"], actions: act({ kind: "leave-write" }) },
  { owner: "panel", events: ["ESC", "CYCLE_REGION"], actions: act({ kind: "panel-leave" }) },
];

export function actionsFor(event: KeyEvent, c: KeyContext): readonly Action[] {
  const row = ROWS.find((r) => r.events.includes(event) && ownerMatches(r.owner, c) && (r.when?.(c) ?? true));
  return row ? row.actions(event) : [];
}
