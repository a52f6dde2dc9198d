// The editing keys of the writing pane: marker toggles, list-aware Enter,
// Tab and Shift+Tab, Enter after a code fence and Backspace in prose, and
// Enter at the end of a heading line (which hands the body to the back end
// so the heading becomes a node of its own).
import { indentLess, indentMore } from "@codemirror/commands";
import { syntaxTree } from "@codemirror/language";
import { EditorSelection, Prec, type ChangeSpec, type EditorState } from "@codemirror/state";
import { keymap, type Command, type EditorView, type KeyBinding } from "@codemirror/view";
import { isDiagramSyntax } from "./display/diagram";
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

/** The fenced code block whose closing fence ends at `lineEnd`, if any. */
function closedFenceAt(state: EditorState, lineEnd: number) {
  for (let n: ReturnType<typeof syntaxTree>["topNode"] | null = syntaxTree(state).resolveInner(lineEnd, -1); n; n = n.parent) {
    if (n.name !== "FencedCode") continue;
    const marks = n.getChildren("CodeMark");
    const closer = marks.length >= 2 ? marks[marks.length - 1] : undefined;
    return closer && closer.to === lineEnd && state.doc.lineAt(closer.from).to === lineEnd ? n : null;
  }
  return null;
}

const leadingBlanks = (text: string) => /^[ \t]*/.exec(text)?.[0] ?? "";

/**
 * Enter at the end of a closing fence: the code's indentation stays in the
 * code. The closer takes its opener's indentation and the next line starts
 * there too, so prose after the block starts at the margin.
 */
const leaveFence: Command = (view) => {
  const { state } = view;
  const sel = state.selection.main;
  if (!sel.empty || state.selection.ranges.length > 1) return false;
  const line = state.doc.lineAt(sel.head);
  if (sel.head !== line.to) return false;
  const fence = closedFenceAt(state, line.to);
  if (!fence) return false;
  const indent = leadingBlanks(state.doc.lineAt(fence.from).text);
  const own = leadingBlanks(line.text);
  const changes: ChangeSpec[] = [{ from: line.to, insert: `\n${indent}` }];
  if (own !== indent) changes.push({ from: line.from, to: line.from + own.length, insert: indent });
  const shift = indent.length - own.length;
  view.dispatch({ changes, selection: { anchor: line.to + shift + 1 + indent.length }, userEvent: "input", scrollIntoView: true });
  return true;
};

/**
 * Enter inside a diagram's fence starts the next line at the opener's
 * indentation: diagram lines are typed with their own indent, so copying the
 * previous line's would stack on it and push the closing fence so far in
 * that it no longer closes. Code in a language keeps that language's indent.
 */
const fenceEnter: Command = (view) => {
  const { state } = view;
  const sel = state.selection.main;
  if (state.selection.ranges.length > 1) return false;
  for (let n: ReturnType<typeof syntaxTree>["topNode"] | null = syntaxTree(state).resolveInner(sel.from, -1); n; n = n.parent) {
    if (n.name !== "FencedCode") continue;
    const info = n.getChild("CodeInfo");
    if (!info || !isDiagramSyntax(state.sliceDoc(info.from, info.to).trim())) return false;
    if (sel.from < info.to) return false;
    const indent = leadingBlanks(state.doc.lineAt(n.from).text);
    view.dispatch({
      changes: { from: sel.from, to: sel.to, insert: `\n${indent}` },
      selection: { anchor: sel.from + 1 + indent.length },
      userEvent: "input",
      scrollIntoView: true,
    });
    return true;
  }
  return false;
};

// Where Backspace over leading blanks keeps the component's own rule (code: one
// indent unit; lists and quotes: their markup).
const STRUCTURED = new Set(["FencedCode", "CodeBlock", "ListItem", "Blockquote", "HTMLBlock", "CommentBlock"]);

/** Backspace in a prose line's leading blanks deletes one blank, not an indent unit. */
const proseBackspace: Command = (view) => {
  const { state } = view;
  const sel = state.selection.main;
  if (!sel.empty || state.selection.ranges.length > 1) return false;
  const line = state.doc.lineAt(sel.head);
  const before = line.text.slice(0, sel.head - line.from);
  if (before === "" || leadingBlanks(before) !== before) return false;
  for (let n: ReturnType<typeof syntaxTree>["topNode"] | null = syntaxTree(state).resolveInner(line.from, 1); n; n = n.parent) {
    if (STRUCTURED.has(n.name)) return false;
  }
  view.dispatch({ changes: { from: sel.head - 1, to: sel.head }, selection: { anchor: sel.head - 1 }, userEvent: "delete.backward", scrollIntoView: true });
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
    { key: "Enter", run: (view) => endList(view) || leaveFence(view) || fenceEnter(view) || (headingEnterAt(view) && onHeadingEnter(view)) },
    { key: "Backspace", run: proseBackspace },
    { key: "Tab", run: tabWith(indentLine, indentMore, "input.indent") },
    { key: "Shift-Tab", run: tabWith(outdentLine, indentLess, "delete.dedent") },
  ];
}

/** Ahead of the Markdown keymap, which would otherwise continue or outdent a bare list item itself. */
export const editingKeymap = (onHeadingEnter: (view: EditorView) => boolean) => Prec.highest(keymap.of(editingKeys(onHeadingEnter)));
