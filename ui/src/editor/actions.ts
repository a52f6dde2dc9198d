// Commands on the open node's text: extract a passage into a new child node,
// and insert links or embeds to other nodes.
import { EditorSelection, Transaction } from "@codemirror/state";
import { t } from "../i18n/active";
import { insertText } from "./ledger";
import { extractLevel, extractSource, extractText } from "./text/extract";
import { nodeLinkMarkdown } from "./text/links";
import type { Writer } from "./writer";

export type LinkKind = "link-ref" | "link-sup" | "link-but" | "embed";

const MAX_LEVEL = 6;

export function extract(w: Writer): void {
  const node = w.openNode;
  const index = w.shell.session.index;
  if (!node || !index) return;
  const state = w.editor.view.state;
  const { from, to } = state.selection.main;
  const source = extractSource(state.doc.toString(), from, to);
  if (source.text.trim() === "") {
    w.shell.notice(t("notice.extractEmpty"));
    return;
  }
  const lastChild = node.children.at(-1);
  const level = extractLevel(node.level, lastChild === undefined ? null : (index.byId.get(lastChild)?.level ?? null));
  if (level > MAX_LEVEL) {
    w.shell.notice(t("notice.extractDeep"));
    return;
  }
  const id = node.id;
  const generation = w.editor.generation;
  w.shell.openOverlay({
    kind: "prompt",
    title: t("prompt.extractTitle"),
    value: "",
    allowEmpty: false,
    busy: false,
    onConfirm: async (title) => {
      const editor = w.editor;
      if (editor.nodeId() !== id || editor.generation !== generation) {
        w.shell.notice(t("notice.pasteMoved"), 8000);
        return true;
      }
      const view = editor.view;
      const old = view.state.doc.toString();
      const text = extractText(old, source, level, title);
      // Not undoable: the text before the extract lives on in the new node, not in this one.
      view.dispatch({
        changes: minimalChange(old, text),
        selection: EditorSelection.cursor(Math.min(source.from, text.length)),
        annotations: Transaction.addToHistory.of(false),
        userEvent: "input",
      });
      const answer = await w.shell.session.sendBodyFor();
      const first = answer?.structureChanged ? answer.newIds[0] : undefined;
      w.shell.closeOverlay();
      if (first !== undefined && w.shell.session.index?.byId.has(first)) {
        w.enter(first, "end");
        editor.dropSaved(id);
        w.shell.notice(t("notice.extracted", { title: title.trim() }));
      }
      return true;
    },
  });
}

/** One change covering only what differs, so the journal does not hold the whole body again. */
export function minimalChange(old: string, text: string): { from: number; to: number; insert: string } {
  const limit = Math.min(old.length, text.length);
  let head = 0;
  while (head < limit && old.charCodeAt(head) === text.charCodeAt(head)) head++;
  let tail = 0;
  while (tail < limit - head && old.charCodeAt(old.length - 1 - tail) === text.charCodeAt(text.length - 1 - tail)) tail++;
  return { from: head, to: old.length - tail, insert: text.slice(head, text.length - tail) };
}

/** Replaces the selection by a link (or an embed) to the target node. */
export function insertLink(w: Writer, kind: LinkKind, target: string): void {
  const node = w.shell.session.index?.byId.get(target);
  if (!node || w.editor.nodeId() === null) return;
  const view = w.editor.view;
  const text = nodeLinkMarkdown(kind, node.title, target);
  const { from, to } = view.state.selection.main;
  insertText(view, from, to, text);
  w.editor.focus();
}
