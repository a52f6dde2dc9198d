// The one editor instance of the window: the open node's body in CodeMirror,
// the saved editor states of the nodes left earlier, and the title draft.
// The document session reaches it through EditorPort; the writer (writer.ts)
// drives opening and leaving.
import { history, historyKeymap, defaultKeymap, isolateHistory } from "@codemirror/commands";
import { Compartment, EditorSelection, EditorState, Transaction, type Extension, type Text } from "@codemirror/state";
import { drawSelection, EditorView, keymap, type ViewUpdate } from "@codemirror/view";
import type { EditorPort } from "../doc/ports";
import { t } from "../i18n/active";
import { displayExtensions, nodeMapChanged, setViewOptions, type DisplayHost, type ViewOptions } from "./display";
import { programmatic } from "./ledger";
import type { Place } from "./places";
import { closingFor, endsInsideUnclosed, type Closing } from "./text/unclosed";

// A line that may yet become a heading: the send waits while the cursor is on one.
const HEADING_START = /^#{1,6}(?:[ \t]|$)/;

/** A little more than the editor's own margin when it scrolls a line into view. */
const SCROLL_MARGIN_PX = 8;

export type OpenAt = "start" | "end" | "keep" | number;

export interface EditorHooks {
  /** A change the writer made (journal it, schedule the send). */
  edited(tr: Transaction): void;
  /** True while user changes must be refused (a document transition runs). */
  frozen(): boolean;
  refused(): void;
  /** The text was closed before it left the editor (say so). */
  closedBlock(closing: Closing): void;
  /** Everything else the editor carries: keys, paste, clicks. */
  extensions(): Extension;
  vim(on: boolean): Extension;
  /** The cursor or the view moved (or the text changed): the place is worth keeping soon. */
  moved(): void;
  /** The open node is about to be left or closed: its place is still readable. */
  leaving(): void;
}

// Escape belongs to the page (it leaves write mode), not to selection handling.
const baseKeys = defaultKeymap.filter((b) => b.key !== "Escape");

export class WritingEditor implements EditorPort {
  readonly view: EditorView;
  private openId: string | null = null;
  private unsent = false;
  private title: string | null = null;
  /** Bumped whenever the text is replaced from outside the writer's hands. */
  generation = 0;
  private readonly saved = new Map<string, EditorState>();
  private readonly vimSlot = new Compartment();
  private vimOn = false;
  private options: ViewOptions = { raw: false, focus: "off" };
  private readonly extensions: Extension;

  constructor(private readonly hooks: EditorHooks, host: DisplayHost) {
    this.extensions = [
      hooks.extensions(),
      history(),
      drawSelection(),
      EditorView.lineWrapping,
      keymap.of([...baseKeys, ...historyKeymap]),
      displayExtensions(host),
      EditorState.transactionFilter.of((tr) => this.filter(tr)),
      EditorView.updateListener.of((u) => this.updated(u)),
      // Read again on every update, so the label follows the section and the interface language.
      EditorView.contentAttributes.of(() => ({ "aria-label": this.title?.trim() || t("mode.write"), spellcheck: "false", autocorrect: "off", autocapitalize: "off" })),
    ];
    this.view = new EditorView({ state: this.fresh("", "start") });
  }

  // ── EditorPort ────────────────────────────────────────────────

  nodeId(): string | null {
    return this.openId;
  }

  text(): string {
    return this.view.state.doc.toString();
  }

  doc(): Text {
    return this.view.state.doc;
  }

  hasUnsent(): boolean {
    return this.openId !== null && this.unsent;
  }

  markSent(): void {
    this.unsent = false;
  }

  holdsSend(): boolean {
    if (this.openId === null) return false;
    const state = this.view.state;
    const line = state.doc.lineAt(state.selection.main.head);
    return HEADING_START.test(line.text) || endsInsideUnclosed(state.doc.toString());
  }

  replaceText(body: string): void {
    const state = this.view.state;
    const head = Math.min(state.selection.main.head, body.length);
    this.generation += 1;
    this.view.dispatch({
      changes: { from: 0, to: state.doc.length, insert: body },
      selection: EditorSelection.cursor(head),
      annotations: [programmatic.of(true), Transaction.addToHistory.of(false)],
    });
  }

  /**
   * Before the text leaves for good (the writer leaves the node, a full save):
   * a body ending inside a fence, comment or raw block would swallow the
   * sections after it in the file, so the block is closed at the end. The
   * close is undoable like an edit, and the cursor stays where it was.
   */
  closeOpenBlock(): void {
    if (this.openId === null) return;
    const state = this.view.state;
    const closing = closingFor(state.doc.toString());
    if (!closing) return;
    this.view.dispatch({
      changes: { from: state.doc.length, insert: closing.insert },
      selection: state.selection,
      // Its own undo step, not merged into the typing just before it.
      annotations: [programmatic.of(true), isolateHistory.of("full")],
    });
    this.unsent = true;
    this.hooks.closedBlock(closing);
  }

  /**
   * A change the program makes for the writer (distilled text): its ledger
   * event is recorded by the caller, yet the text is owed to the back end.
   */
  applyOwed(from: number, to: number, insert: string): void {
    if (this.openId === null) return;
    this.view.dispatch({
      changes: { from, to, insert },
      selection: EditorSelection.cursor(from + insert.length),
      annotations: programmatic.of(true),
      scrollIntoView: true,
    });
    this.unsent = true;
  }

  titleDraft(): string | null {
    return this.openId === null ? null : this.title;
  }

  close(): void {
    if (this.openId !== null) this.hooks.leaving();
    this.openId = null;
    this.unsent = false;
    this.title = null;
    this.saved.clear();
    this.generation += 1;
  }

  // ── Opening and leaving ───────────────────────────────────────

  /** Shows a node's text, restoring its saved state when the text is the same. */
  open(id: string, text: string, at: OpenAt, title: string | null): void {
    this.openId = id;
    this.unsent = false;
    this.title = title;
    this.generation += 1;
    const saved = this.saved.get(id);
    let state: EditorState;
    if (saved && saved.doc.toString() === text) {
      state = at === "keep" ? saved : saved.update({ selection: EditorSelection.cursor(this.position(at, text.length)) }).state;
    } else {
      state = this.fresh(text, at);
    }
    this.view.setState(state);
    // A saved state carries the settings of its day; bring them up to date.
    this.view.dispatch({
      effects: [this.vimSlot.reconfigure(this.hooks.vim(this.vimOn)), setViewOptions.of(this.options), nodeMapChanged.of(null)],
    });
  }

  /** Keeps the node's state (text, selection, undo history) for its next opening. */
  saveState(): void {
    if (this.openId !== null) this.saved.set(this.openId, this.view.state);
  }

  hasSaved(id: string): boolean {
    return this.saved.has(id);
  }

  /** The cursor and the first line in view; reads the layout, so not for every key. */
  place(): Place | null {
    if (this.openId === null) return null;
    const view = this.view;
    const at = view.state.selection.main.head;
    // A hidden pane has no view to read: the cursor's line stands for it.
    if (view.scrollDOM.getClientRects().length === 0) return { at, top: view.state.doc.lineAt(at).from };
    // Past the margin a scroll to a line leaves above it, so that a restored view reads back the same line.
    const above = view.scrollDOM.getBoundingClientRect().top - view.documentTop + SCROLL_MARGIN_PX;
    return { at, top: view.lineBlockAtHeight(Math.max(0, above)).from };
  }

  /** Brings a remembered first line back to the top of the view. */
  scrollToLine(pos: number): void {
    if (this.openId === null || pos > this.view.state.doc.length) return;
    this.view.dispatch({ effects: EditorView.scrollIntoView(pos, { y: "start" }) });
  }

  dropSaved(id: string): void {
    this.saved.delete(id);
  }

  leave(): void {
    if (this.openId !== null) this.hooks.leaving();
    this.saveState();
    this.openId = null;
    this.title = null;
  }

  setTitle(title: string): void {
    this.title = title;
  }

  setVim(on: boolean): void {
    if (on === this.vimOn) return;
    this.vimOn = on;
    this.view.dispatch({ effects: this.vimSlot.reconfigure(this.hooks.vim(on)) });
  }

  get vim(): boolean {
    return this.vimOn;
  }

  setOptions(options: ViewOptions): void {
    if (options.raw === this.options.raw && options.focus === this.options.focus) return;
    this.options = options;
    this.view.dispatch({ effects: setViewOptions.of(options) });
  }

  nodeMapChanged(): void {
    if (this.openId !== null) this.view.dispatch({ effects: nodeMapChanged.of(null) });
  }

  focus(): void {
    this.view.focus();
  }

  // ── Internals ─────────────────────────────────────────────────

  private position(at: OpenAt, length: number): number {
    if (at === "end") return length;
    if (at === "start" || at === "keep") return 0;
    return Math.max(0, Math.min(at, length));
  }

  private fresh(text: string, at: OpenAt): EditorState {
    return EditorState.create({
      doc: text,
      selection: EditorSelection.cursor(this.position(at, text.length)),
      // Vim first: in normal mode its keys win over the editing keymap.
      extensions: [this.vimSlot.of(this.hooks.vim(this.vimOn)), this.extensions],
    });
  }

  private filter(tr: Transaction): Transaction | readonly [] {
    if (!tr.docChanged || tr.annotation(programmatic)) return tr;
    if (this.openId === null || this.hooks.frozen()) {
      if (this.openId !== null) queueMicrotask(() => this.hooks.refused());
      return [];
    }
    return tr;
  }

  private updated(u: ViewUpdate): void {
    if (this.openId === null) return;
    if (u.selectionSet || u.docChanged || u.viewportChanged) this.hooks.moved();
    for (const tr of u.transactions) {
      if (!tr.docChanged || tr.annotation(programmatic)) continue;
      this.unsent = true;
      this.hooks.edited(tr);
    }
  }
}
