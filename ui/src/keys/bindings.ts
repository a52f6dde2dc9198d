// The key-binding table: per owner (the mode where it applies), a combo or a
// two-key chord ("g g") names a key event. Combos are in Linux form (Mod = Ctrl).
import { linuxCombo } from "./combo";

export type Owner = "any" | "overlay" | "global" | "start" | "structure" | "write" | "panel";

export type KeyEvent =
  | "PALETTE" | "ESC" | "DISMISS" | "CONFIRM" | "SAVE" | "CAPTURE" | "CYCLE_FOCUS"
  | "TOGGLE_PREVIEW" | "REVEAL_DOC" | "TOGGLE_ZEN" | "HELP" | "ZOOM_IN" | "ZOOM_OUT"
  | "ZOOM_RESET" | "NAV_NEXT" | "NAV_PREV" | "NAV_OUT" | "NAV_IN" | "NAV_TOP" | "NAV_BOTTOM"
  | "PALETTE_GROUP" | "SEARCH" | "ADD_AFTER" | "ADD_BEFORE" | "ADD_CHILD" | "DELETE"
  | "PANEL_FOCUS" | "UNDO" | "REDO" | "LEAVE_WRITE" | "CYCLE_REGION"
  | "NEW_DOC" | "OPEN_DOC" | "CLOSE_DOC" | "FIND_ALL";

export interface Binding {
  readonly owner: Owner;
  readonly combo: string;
  readonly event: KeyEvent;
  /** Bound in one shell only (see browserKeys.ts); absent: in both. */
  readonly only?: ShellKind;
}

type ShellKind = "window" | "browser";

const TABLE: readonly [Owner, readonly string[], KeyEvent, ShellKind?][] = [
  ["any", ["Mod+k"], "PALETTE"],
  ["overlay", ["Escape"], "ESC"],
  ["overlay", ["Mod+."], "DISMISS"],
  ["overlay", ["Enter"], "CONFIRM"],
  ["global", ["Mod+."], "DISMISS"],
  ["global", ["Mod+s"], "SAVE"],
  ["global", ["Mod+Shift+j"], "CAPTURE"],
  // Before the global focus view: in structure mode there is no text to focus, so the key finds across the document.
  ["structure", ["Mod+Shift+f"], "FIND_ALL"],
  ["global", ["Mod+Shift+f"], "CYCLE_FOCUS"],
  ["global", ["Mod+Shift+p"], "TOGGLE_PREVIEW"],
  ["global", ["Mod+Shift+r"], "REVEAL_DOC"],
  ["global", ["Mod+Shift+Enter"], "TOGGLE_ZEN"],
  ["global", ["Mod+Shift+/", "Mod+Shift+?"], "HELP"],
  ["global", ["Mod+=", "Mod+Shift+=", "Mod+Shift++"], "ZOOM_IN"],
  ["global", ["Mod+-"], "ZOOM_OUT"],
  ["global", ["Mod+0"], "ZOOM_RESET"],
  ["start", ["Mod+Shift+/", "Mod+Shift+?"], "HELP"],
  ["structure", ["ArrowDown", "j"], "NAV_NEXT"],
  ["structure", ["ArrowUp", "k"], "NAV_PREV"],
  ["structure", ["ArrowLeft", "h"], "NAV_OUT"],
  ["structure", ["ArrowRight", "l"], "NAV_IN"],
  ["structure", ["g g"], "NAV_TOP"],
  ["structure", ["Shift+g"], "NAV_BOTTOM"],
  ["structure", ["Enter"], "CONFIRM"],
  ["structure", ["Escape"], "ESC"],
  ["structure", ["/"], "PALETTE"],
  ["structure", [":", "Shift+:"], "PALETTE_GROUP"],
  ["structure", ["s"], "SEARCH"],
  ["structure", ["o"], "ADD_AFTER"],
  ["structure", ["i"], "ADD_BEFORE"],
  ["structure", ["n"], "ADD_CHILD"],
  ["structure", ["d d"], "DELETE"],
  ["structure", ["Ctrl+w"], "PANEL_FOCUS", "window"],
  ["structure", ["Alt+w"], "PANEL_FOCUS", "browser"],
  ["structure", ["Mod+z"], "UNDO"],
  ["structure", ["Mod+Shift+z"], "REDO"],
  ["write", ["Escape"], "ESC"],
  ["write", ["Shift+Escape", "F1"], "LEAVE_WRITE"],
  ["panel", ["Escape"], "ESC"],
  ["panel", ["Ctrl+w"], "CYCLE_REGION", "window"],
  ["panel", ["Alt+w"], "CYCLE_REGION", "browser"],
  // The window's File menu carries these; a browser keeps their Ctrl keys (Ctrl+O the page may take).
  ["global", ["Alt+n"], "NEW_DOC", "browser"],
  ["start", ["Alt+n"], "NEW_DOC", "browser"],
  ["global", ["Alt+o", "Ctrl+o"], "OPEN_DOC", "browser"],
  ["start", ["Alt+o", "Ctrl+o"], "OPEN_DOC", "browser"],
  ["global", ["Shift+Alt+w"], "CLOSE_DOC", "browser"],
];

export const BINDINGS: readonly Binding[] = TABLE.flatMap(([owner, combos, event, only]) =>
  combos.map((combo) => ({ owner, combo: linuxCombo(combo), event, ...(only ? { only } : {}) })),
);

export interface OwnerContext {
  /** The derived mode: overlay, start, panel, write or structure. */
  readonly mode: "overlay" | "start" | "panel" | "write" | "structure";
  readonly docOpen: boolean;
  /** Browser mode: the browser keeps some keys, and their commands are bound elsewhere. */
  readonly browser?: boolean;
}

/** "any" matches every mode; "global" the three document modes with no overlay; others their own mode. */
export function ownerMatches(owner: Owner, c: OwnerContext): boolean {
  switch (owner) {
    case "any":
      return true;
    case "global":
      return c.docOpen && (c.mode === "structure" || c.mode === "write" || c.mode === "panel");
    case "overlay":
    case "start":
    case "structure":
    case "write":
    case "panel":
      return owner === c.mode;
  }
}

export function bindingsFor(c: OwnerContext): Binding[] {
  const shell: ShellKind = c.browser ? "browser" : "window";
  return BINDINGS.filter((b) => (b.only === undefined || b.only === shell) && ownerMatches(b.owner, c));
}
