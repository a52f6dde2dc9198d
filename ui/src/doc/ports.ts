// What the document session needs from the rest of the front end. The editor
// and the overlays live in other areas; the session reaches them only here,
// so it can be tested with fakes and no DOM.
import { Text } from "@codemirror/state";
import type { Invoke } from "../bridge/invoke";

export type { Invoke };

/** The writing editor as the session sees it (one open node at a time). */
export interface EditorPort {
  nodeId(): string | null;
  text(): string;
  /** The same text as the editor holds it, line by line: the live count follows its edits. */
  doc(): Text;
  /** The editor holds edits not yet handed to a body write. */
  hasUnsent(): boolean;
  markSent(): void;
  /** The timed send waits: the cursor is on a heading line, or the text ends inside an unclosed block. */
  holdsSend(): boolean;
  /** A programmatic replacement: neither undoable nor journalled. */
  replaceText(body: string): void;
  /** Before a full save: closes a block the text ends inside, so it cannot swallow the sections after it. */
  closeOpenBlock(): void;
  /** The title field's text, or null when no title field is shown. */
  titleDraft(): string | null;
  close(): void;
}

export interface UiPort {
  notice(text: string, ms?: number, holdsText?: boolean): void;
  freeze(on: boolean): void;
  /** Ends what the focused input holds open (a composition, the title field's edit) and leaves it the keyboard. */
  settleInput(): void;
  /** A capture, collect, paste or prompt overlay holds text the writer typed. */
  textOverlayOpen(): boolean;
  openConflict(): void;
  closeConflict(): void;
  reveal(path: string): void;
  /** Per-document interface state: panels, overlays (text ones marked stale), marks, zoom, mode. */
  resetViews(): void;
  leaveWriteMode(): void;
  recordRecent(path: string): void;
  refreshMaterials(): void;
  bodyLanded(): void;
  /** Another tab took the document at `path`: say so and offer to take it back. */
  documentMoved(path: string): void;
}

export const nullEditor: EditorPort = {
  nodeId: () => null,
  text: () => "",
  doc: () => Text.empty,
  hasUnsent: () => false,
  markSent: () => {},
  holdsSend: () => false,
  replaceText: () => {},
  closeOpenBlock: () => {},
  titleDraft: () => null,
  close: () => {},
};
