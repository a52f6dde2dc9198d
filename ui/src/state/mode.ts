// Which keys mean what: the interaction mode derived from the interface state,
// and the hint bar's text for it.
import type { TextKey } from "../i18n/zh";

export type OverlayKind =
  | "palette" | "capture" | "collect" | "paste" | "prompt" | "confirm"
  | "confirm-material" | "recent" | "conflict" | "backlinks" | "files" | "help" | "about"
  | "find" | "provenance" | "history";
export type OverlayGroup = "palette" | "find" | "history" | "spark" | "collect" | "prompt" | "help" | "about" | "chooser";
export type PaneSlot = "none" | "preview" | "graph" | "panel" | "proof";
export type Mode = "overlay" | "start" | "panel" | "write" | "structure";
export type VimState = "insert" | "normal";

export function overlayGroup(kind: OverlayKind): OverlayGroup {
  switch (kind) {
    case "palette":
      return "palette";
    case "capture":
      return "spark";
    case "collect":
      return "collect";
    case "prompt":
      return "prompt";
    case "help":
      return "help";
    case "about":
    case "provenance":
      return "about";
    case "find":
      return "find";
    case "history":
      return "history";
    case "paste":
    case "confirm":
    case "confirm-material":
    case "recent":
    case "conflict":
    case "backlinks":
    case "files":
      return "chooser";
  }
}

/** Overlays whose text the writer typed and would lose on a switch. */
export function holdsText(kind: OverlayKind | null): boolean {
  return kind === "capture" || kind === "collect" || kind === "paste" || kind === "prompt";
}

export interface ModeInput {
  readonly overlay: OverlayKind | null;
  readonly startPage: boolean;
  readonly paneSlot: PaneSlot;
  readonly panelFocus: boolean;
  readonly writing: boolean;
}

export function deriveMode(s: ModeInput): Mode {
  if (s.overlay) return "overlay";
  if (s.startPage) return "start";
  if ((s.paneSlot === "panel" || s.paneSlot === "proof") && s.panelFocus) return "panel";
  return s.writing ? "write" : "structure";
}

export interface HintInput extends ModeInput {
  readonly vim: boolean;
  readonly vimState: VimState;
  /** An open discussion answers its own keys, not the list's. */
  readonly discussionOpen?: boolean;
  /** The history view of the whole document, whose keys are not a section's. */
  readonly documentHistory?: boolean;
}

const sidePanelOpen = (slot: PaneSlot) => slot === "panel" || slot === "proof";

export function hintKey(s: HintInput): TextKey | null {
  const mode = deriveMode(s);
  switch (mode) {
    case "overlay":
      // The conflict chooser refuses Escape: its hint must not offer it.
      if (s.overlay === "conflict") return "hint.chooserRequired";
      if (s.overlay === "history" && s.documentHistory) return "history.docKeys";
      return s.overlay ? overlayHint(overlayGroup(s.overlay)) : null;
    case "start":
      return null;
    case "panel":
      if (s.paneSlot === "proof") return "hint.proof";
      return s.discussionOpen ? "hint.discussion" : "hint.panel";
    case "write": {
      const vim = s.vim ? (s.vimState === "insert" ? "VimInsert" : "VimNormal") : "";
      return `hint.write${vim}${sidePanelOpen(s.paneSlot) ? "Panel" : ""}` as TextKey;
    }
    case "structure":
      return sidePanelOpen(s.paneSlot) ? "hint.structurePanel" : "hint.structure";
  }
}

/** The top bar's tag names what has the keyboard: the proofreading panel, a discussion, the materials. */
export function modeTag(mode: Mode, slot: PaneSlot, discussionOpen: boolean, writing: boolean): TextKey {
  if (mode === "panel") return slot === "proof" ? "proof.title" : discussionOpen ? "mode.discuss" : "mode.panel";
  return writing ? "mode.write" : "mode.structure";
}

function overlayHint(group: OverlayGroup): TextKey {
  switch (group) {
    case "palette":
      return "palette.hint";
    case "find":
      return "find.keys";
    case "history":
      return "history.keys";
    case "spark":
      return "spark.kindHint";
    case "collect":
      return "collect.hint";
    case "chooser":
      return "chooser.hint";
    case "prompt":
      return "prompt.hint";
    case "help":
    case "about":
      return "hint.overlayInfo";
  }
}
