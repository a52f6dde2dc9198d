// Where pasted and dropped text comes from. Text copied or cut in this editor
// and pasted back counts as the writer's own ("moved-self"); anything else is
// held until the writer names its source in the paste-source chooser.
import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { t } from "../i18n/active";
import type { Shell } from "../frame/controller";
import { insertText } from "./ledger";
import type { WritingEditor } from "./WritingEditor";

export const PASTE_SOURCES = [
  { id: "pasted-ai", hotkey: "a" },
  { id: "pasted-human", hotkey: "h" },
  { id: "pasted-reference", hotkey: "r" },
  { id: "pasted-external", hotkey: "e" },
] as const;

export const PASTE_MOVED_MS = 8000;

/** Where a held paste is to land, as things stood when the chooser opened. */
interface Target {
  readonly node: string;
  readonly generation: number;
  readonly from: number;
  readonly to: number;
}

export class PasteFlow {
  /** The last text copied or cut in this editor, whichever node it was in. */
  private remembered = "";

  constructor(
    private readonly shell: Shell,
    private readonly editor: () => WritingEditor,
  ) {}

  extension(): Extension {
    return EditorView.domEventHandlers({
      copy: (_e, view) => this.remember(view),
      cut: (_e, view) => this.remember(view),
      paste: (e, view) => {
        e.preventDefault();
        const text = e.clipboardData?.getData("text/plain") ?? "";
        const { from, to } = view.state.selection.main;
        if (text !== "" && text === this.remembered) insertText(view, from, to, text, "moved-self");
        else if (text !== "") this.ask(text, from, to);
        return true;
      },
      drop: (e, view) => {
        const text = e.dataTransfer?.getData("text/plain") ?? "";
        // Files are the window's business (importing materials).
        if (text === "" || e.dataTransfer?.types.includes("Files")) return false;
        e.preventDefault();
        const pos = view.posAtCoords({ x: e.clientX, y: e.clientY }) ?? view.state.selection.main.head;
        this.ask(text, pos, pos);
        return true;
      },
      dragstart: (e) => {
        e.preventDefault();
        return true;
      },
    });
  }

  private remember(view: EditorView): boolean {
    const text = view.state.selection.ranges.map((r) => view.state.sliceDoc(r.from, r.to)).join("\n");
    if (text !== "") this.remembered = text;
    return false;
  }

  /** Opens the chooser; nothing lands until a source is picked. */
  ask(text: string, from: number, to: number): void {
    const editor = this.editor();
    const node = editor.nodeId();
    if (node === null) return;
    const target: Target = { node, generation: editor.generation, from, to };
    const last = this.shell.settings.pasteSource;
    const options = PASTE_SOURCES.map((s) => ({ id: s.id, label: t(`source.${s.id}`), hotkey: s.hotkey }));
    this.shell.openOverlay({
      kind: "paste",
      title: t("paste.title"),
      options,
      highlighted: Math.max(0, options.findIndex((o) => o.id === last)),
      disabled: false,
      onPick: (src) => {
        this.shell.closeOverlay();
        this.picked(text, target, src);
      },
      onCancel: () => this.shell.closeOverlay(),
    });
  }

  private picked(text: string, target: Target, src: string): void {
    this.shell.settings.pasteSource = src;
    const editor = this.editor();
    const view = editor.view;
    const stale = editor.nodeId() !== target.node || editor.generation !== target.generation || target.to > view.state.doc.length;
    if (stale) {
      this.shell.notice(t("notice.pasteMoved"), PASTE_MOVED_MS);
      return;
    }
    insertText(view, target.from, target.to, text, src);
    editor.focus();
  }
}
