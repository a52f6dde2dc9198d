// The interface state that the shell owns (one instance), apart from the
// document itself (doc/session) and the notice (notices.ts).
import type { ChooserOption } from "./chooser";
import type { Mode, OverlayKind, PaneSlot, VimState } from "../state/mode";

export interface ChooserOverlay {
  readonly kind: Extract<OverlayKind, "paste" | "confirm" | "confirm-material" | "recent" | "conflict" | "backlinks" | "files">;
  readonly title: string;
  /** A line under the title, such as the folder a file chooser shows. */
  readonly detail?: string;
  /** Shown in place of the list when there are no options. */
  readonly empty?: string;
  readonly hint?: string;
  readonly options: readonly ChooserOption[];
  readonly highlighted: number;
  readonly disabled: boolean;
  readonly onPick: (id: string) => void;
  /** Absent: the chooser cannot be cancelled and onRefuse explains why. */
  readonly onCancel?: () => void;
  readonly onRefuse?: () => void;
}

export interface PromptOverlay {
  readonly kind: "prompt";
  readonly title: string;
  readonly value: string;
  readonly allowEmpty: boolean;
  readonly busy: boolean;
  readonly onConfirm: (text: string) => Promise<boolean>;
  /** A choice shown under the text, such as an export's format; picking one may rewrite the text. */
  readonly choice?: PromptChoice;
}

export interface PromptChoice {
  readonly label: string;
  readonly options: readonly { readonly id: string; readonly label: string }[];
  readonly picked: string;
  /** The text as it reads with `id` picked. */
  readonly onPick: (id: string, text: string) => string;
}

export interface SimpleOverlay {
  readonly kind: Exclude<OverlayKind, ChooserOverlay["kind"] | "prompt" | "history">;
}

/** The saved versions of one section, fixed when the view opens, or (`document`) the document's saves. */
export interface HistoryOverlayBody {
  readonly kind: "history";
  readonly node: string;
  readonly document?: boolean;
}

export type OverlayBody = ChooserOverlay | PromptOverlay | SimpleOverlay | HistoryOverlayBody;

export type Overlay = OverlayBody & {
  /** Where the keyboard goes back to when it closes. */
  readonly returnTo: Mode;
  /** Opened before the document changed: it may not save its text. */
  readonly stale?: boolean;
};

export interface ShellView {
  readonly writing: boolean;
  readonly paneSlot: PaneSlot;
  readonly structView: "outline" | "columns";
  readonly overlay: Overlay | null;
  readonly panelFocus: boolean;
  readonly zen: boolean;
  readonly masked: boolean;
  readonly vim: boolean;
  readonly vimState: VimState;
  /** The writing pane's view settings, carried from node to node. */
  readonly raw: boolean;
  readonly focusView: "off" | "para" | "sent";
  readonly dropping: boolean;
  /** The node under the pointer while files are dragged over the window. */
  readonly dropTarget: string | null;
  readonly frozen: boolean;
  readonly zoom: number;
  readonly paneRatio: number;
  readonly startHighlight: number;
  readonly version: string | null;
  /** A file asked for from outside the page is being opened: the start page waits rather than flash up before it. */
  readonly opening: boolean;
}

export const initialView = (zoom: number, paneRatio: number, vim: boolean, structView: "outline" | "columns"): ShellView => ({
  writing: false,
  paneSlot: "none",
  structView,
  overlay: null,
  panelFocus: false,
  zen: false,
  masked: false,
  vim,
  vimState: "normal",
  raw: false,
  focusView: "off",
  dropping: false,
  dropTarget: null,
  frozen: false,
  zoom,
  paneRatio,
  startHighlight: 0,
  version: null,
  opening: false,
});
