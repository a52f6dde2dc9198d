// Opening a section's history and putting one of its versions back. A restore
// is one editor change, like the writer's own edits: the body goes out and is
// saved the usual way, Ctrl+Z takes it back, and the journal records it as a
// restore rather than as typing.
import { EditorSelection } from "@codemirror/state";
import { minimalChange } from "../editor/actions";
import { t } from "../i18n/active";
import type { Writing } from "../editor/writing";

/** The section the writer is on: the one in the editor while writing, else the focused one. */
export function openHistory(w: Writing): void {
  const s = w.shell.session;
  const node = (w.shell.view.get().writing ? w.writer?.editor.nodeId() : null) ?? s.focus;
  if (!s.index?.byId.has(node)) return;
  w.shell.openOverlay({ kind: "history", node });
}

/** The document's saves, to find a section as it stood, also one that no longer exists. */
export function openDocumentHistory(w: Writing): void {
  if (!w.shell.session.index) return;
  w.shell.openOverlay({ kind: "history", node: w.shell.session.focus, document: true });
}

/** The section's text as the writer has it now, unsent typing included. */
export function currentText(w: Writing, node: string): string {
  const editor = w.writer?.editor;
  if (editor && editor.nodeId() === node) return editor.text();
  return w.shell.session.index?.byId.get(node)?.body ?? "";
}

/** Closes the view and writes `body` into the section's editor; `when` names the version in the notice. */
export function restoreVersion(w: Writing, node: string, body: string, when: string): void {
  const shell = w.shell;
  shell.closeOverlay();
  if (!shell.view.get().writing || w.writer?.editor.nodeId() !== node) w.outline.enterWrite(node);
  // A section the editor may not open (the graveyard) was refused with its own notice.
  const editor = w.writer?.editor;
  if (!editor || editor.nodeId() !== node) return;
  const view = editor.view;
  const old = view.state.doc.toString();
  if (old === body) {
    shell.notice(t("history.same"));
    return;
  }
  const change = minimalChange(old, body);
  view.dispatch({
    changes: change,
    selection: EditorSelection.cursor(change.from + change.insert.length),
    userEvent: "restore",
    scrollIntoView: true,
  });
  editor.focus();
  shell.notice(t("history.restored", { when }));
}

/** Closes the view and gives the section back the heading a version had: one rename, which one undo takes back. */
export async function restoreHeading(w: Writing, node: string, title: string, when: string): Promise<void> {
  const shell = w.shell;
  shell.closeOverlay();
  const editor = w.writer?.editor;
  const open = editor?.nodeId() === node;
  const draft = editor?.titleDraft() ?? null;
  // The title field holds the heading too; it must not send the old one back.
  if (open) editor.setTitle(title);
  if (!(await w.outline.apply({ kind: "rename", node, title }))) {
    if (open && draft !== null && editor.nodeId() === node) editor.setTitle(draft);
    return;
  }
  shell.session.record({ ev: "restore", ts: Date.now(), node, heading: title });
  if (open && shell.view.get().writing) w.writer?.enter(node);
  shell.notice(t("history.headingRestored", { title, when }));
}
