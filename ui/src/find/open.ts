// Opening a match: the section in write mode with the matched text selected
// and scrolled into view. A title match selects the text in the title field.
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { SearchMatch } from "../bridge/types";
import type { Writing } from "../editor/writing";

export function openMatch(writing: Writing, m: SearchMatch): void {
  writing.shell.closeOverlay();
  writing.outline.enterWrite(m.node, m.field === "body" ? m.from : 0);
  const writer = writing.writer;
  if (!writer || writer.editor.nodeId() !== m.node) return;
  if (m.field === "title") {
    // The title field is drawn on the next frame, with the new opening's key.
    requestAnimationFrame(() => {
      const input = document.querySelector<HTMLInputElement>(".writing .title-field");
      input?.focus();
      input?.setSelectionRange(m.from, m.to);
    });
    return;
  }
  const view = writer.editor.view;
  const to = Math.min(m.to, view.state.doc.length);
  view.dispatch({
    selection: EditorSelection.range(Math.min(m.from, to), to),
    effects: EditorView.scrollIntoView(m.from, { y: "center" }),
  });
}
