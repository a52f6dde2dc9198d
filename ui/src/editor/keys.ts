// The editing keys of the writing pane: marker toggles, list-aware Enter,
// Tab and Shift+Tab, and Enter at the end of a heading line (which hands the
// body to the back end so the heading becomes a node of its own).
import { indentLess, indentMore } from "@codemirror/commands";
import { EditorSelection, Prec, type ChangeSpec } from "@codemirror/state";
import { keymap, type Command, type EditorView, type KeyBinding } from "@codemirror/view";
import type { TextEdit } from "./text/change";
import { indentLine, markersOnlyLine, outdentLine } from "./text/lists";
import { toggleMarker } from "./text/markers";
import { isHeadingLine } from "./text/unclosed";

type Marker = "**" | "*" | "~~";
// Enough text around the selection to see markers standing just outside it.
const MARGIN = 4;

function apply(view: EditorView, edit: TextEdit, offset: number, userEvent: string): void {
  const changes: ChangeSpec[] = edit.changes.map((c) => ({ from: c.from + offset, to: c.to + offset, insert: c.insert }));
  view.dispatch({
    changes,
    selection: EditorSelection.single(edit.anchor + offset, edit.head + offset),
    userEvent,
    scrollIntoView: true,
  });
}

export const toggle = (marker: Marker): Command => (view) => {
  const { from, to } = view.state.selection.main;
  const start = Math.max(0, from - MARGIN);
  const end = Math.min(view.state.doc.length, to + MARGIN);
  const text = view.state.sliceDoc(start, end);
  apply(view, toggleMarker(text, from - start, to - start, marker), start, "input.format");
  return true;
};

/** Enter on a line of bare list or quote markers ends the list instead of continuing it. */
const endList: Command = (view) => {
  const sel = view.state.selection.main;
  if (!sel.empty) return false;
  const line = view.state.doc.lineAt(sel.head);
  if (sel.head !== line.to || !markersOnlyLine(line.text)) return false;
  view.dispatch({ changes: { from: line.from, to: line.to }, selection: { anchor: line.from }, userEvent: "delete" });
  return true;
};

const tabWith = (edit: typeof indentLine, fallback: Command, userEvent: string): Command => (view) => {
  const sel = view.state.selection.main;
  const line = view.state.doc.lineAt(sel.from);
  if (sel.to > line.to) return fallback(view);
  apply(view, edit(line.text, line.from, sel.from, sel.to), 0, userEvent);
  return true;
};

/** Enter with an empty selection at the end of a heading line, handed to the writer. */
export function headingEnterAt(view: EditorView): boolean {
  const sel = view.state.selection.main;
  if (!sel.empty || view.state.selection.ranges.length > 1) return false;
  const line = view.state.doc.lineAt(sel.head);
  return sel.head === line.to && isHeadingLine(line.text);
}

export function editingKeys(onHeadingEnter: (view: EditorView) => boolean): KeyBinding[] {
  return [
    { key: "Mod-b", run: toggle("**") },
    { key: "Mod-i", run: toggle("*") },
    { key: "Mod-Shift-x", run: toggle("~~") },
    { key: "Enter", run: (view) => endList(view) || (headingEnterAt(view) && onHeadingEnter(view)) },
    { key: "Tab", run: tabWith(indentLine, indentMore, "input.indent") },
    { key: "Shift-Tab", run: tabWith(outdentLine, indentLess, "delete.dedent") },
  ];
}

/** Ahead of the Markdown keymap, which would otherwise continue or outdent a bare list item itself. */
export const editingKeymap = (onHeadingEnter: (view: EditorView) => boolean) => Prec.highest(keymap.of(editingKeys(onHeadingEnter)));
