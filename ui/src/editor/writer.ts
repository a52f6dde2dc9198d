// Write mode: opening a node in the editor and leaving it, the title field,
// and the commands that work on the open node's text (extract, links, the
// view settings). The editor itself is WritingEditor; this is its driver.
import type { Extension, Transaction } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { assetUrl } from "../bridge/bridge";
import type { DocNode } from "../bridge/types";
import { ROOT_ID } from "../doc/snapshot";
import { t, tError } from "../i18n/active";
import type { TextKey } from "../i18n/zh";
import { displayTitle } from "../doc/titles";
import type { Shell } from "../frame/controller";
import { folderOf } from "../frame/files";
import { Store } from "../state/store";
import type { DisplayHost, FocusView, NodeMap } from "./display";
import { editingKeymap } from "./keys";
import { insertText, ledgerEvent } from "./ledger";
import { LinkTitleFollower } from "./linkTitles";
import { clickExtension, type ClickHost } from "./clicks";
import { PasteFlow } from "./paste";
import { vimExtension } from "./vimMode";
import type { Closing } from "./text/unclosed";
import { WritingEditor, type OpenAt } from "./WritingEditor";
import { Places } from "./places";
import { memoryStore } from "../frame/settings";
import { DocumentWebPictures } from "./webPictures";
import { sectionFind } from "./sectionFind";
import { typingPulse } from "../counts/live";

/** How often a moving cursor's place is written down: often enough for a crashed tab, rarely enough for typing. */
const PLACE_MS = 3000;

const NEXT_FOCUS: Record<FocusView, FocusView> = { off: "para", para: "sent", sent: "off" };
const CLOSED_NOTICE: Record<Closing["block"], TextKey> = {
  fence: "notice.closedFence",
  comment: "notice.closedComment",
  raw: "notice.closedHtml",
  marker: "notice.closedHtml",
};

/** What the writing pane is handed when it is made: what clicks in it reach, the editor extensions other areas add, where places are kept. */
export interface WriterHooks extends Omit<ClickHost, "hasNode"> {
  /** Further editor extensions (proofreading's underlines). */
  readonly extensions?: readonly Extension[];
  readonly places?: Places;
}

export class Writer {
  readonly editor: WritingEditor;
  readonly paste: PasteFlow;
  /** What the writing pane shows; openRev changes on every opening, so the title field starts over. */
  readonly pane = new Store<{ readonly node: string | null; readonly openRev: number }>({ node: null, openRev: 0 });
  /** Web pictures of the open document, held back until the writer allows them. */
  readonly pictures: DocumentWebPictures;
  /** Where each section was left (the page's local storage). */
  private readonly places: Places;
  private placeTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    readonly shell: Shell,
    hooks: WriterHooks,
  ) {
    const { extensions = [], places = new Places(memoryStore()), ...clicks } = hooks;
    this.places = places;
    this.paste = new PasteFlow(shell, () => this.editor);
    this.pictures = new DocumentWebPictures(
      () => this.redrawPictures(),
      (err) => shell.notice(tError(err), 8000),
    );
    this.editor = new WritingEditor(
      {
        edited: (tr) => this.edited(tr),
        frozen: () => shell.view.get().frozen || shell.session.queue.busy,
        refused: () => shell.notice(t("notice.transitionBusy")),
        closedBlock: (closing) => this.closedBlock(closing),
        moved: () => this.placeSoon(),
        leaving: () => this.rememberPlace(),
        extensions: () => [
          editingKeymap((view) => this.headingEnter(view)),
          sectionFind(),
          typingPulse(),
          this.paste.extension(),
          clickExtension({ ...clicks, hasNode: (id) => shell.session.index?.byId.has(id) ?? false }),
          ...extensions,
        ],
        vim: (on) =>
          vimExtension(on, {
            openPalette: () => clicks.openPalette(),
            modeChanged: (vimState) => shell.view.update({ vimState }),
          }),
      },
      this.displayHost(),
    );
    shell.session.attachEditor(this.editor);
    new LinkTitleFollower(shell.session);
    this.follow();
  }

  private get session() {
    return this.shell.session;
  }

  /** What the display layer needs from the open document; the read-only preview draws with it too. */
  displayHost(): DisplayHost {
    return {
      nodeMap: () => this.nodeMap(),
      docFolder: () => (this.session.path ? (folderOf(this.session.path) ?? null) : null),
      assetUrl,
      pictures: this.pictures,
      onPicturesChanged: (redraw) => this.onPicturesChanged(redraw),
    };
  }

  /** Views that draw the open document's pictures; the preview joins while it is shown. */
  private readonly pictureViews = new Set<() => void>();

  /** Calls `redraw` whenever the permission for web pictures changes; answers the way to stop. */
  onPicturesChanged(redraw: () => void): () => void {
    this.pictureViews.add(redraw);
    return () => this.pictureViews.delete(redraw);
  }

  private redrawPictures(): void {
    this.editor.nodeMapChanged();
    for (const redraw of [...this.pictureViews]) redraw();
  }

  /**
   * Display titles and bodies by id, read from the installed index as they are
   * looked up: the links on screen ask for a handful, so a book's install does
   * not pay for all of its sections.
   */
  private nodeMap(): NodeMap {
    const index = this.session.index;
    return {
      // Made at each lookup: a display title follows the interface language.
      get: (id) => {
        const n = index?.byId.get(id);
        return n && { title: displayTitle(n), body: n.body };
      },
    };
  }

  /** Settings and snapshots reach the editor as they change. */
  private follow(): void {
    const apply = () => {
      const v = this.shell.view.get();
      this.editor.setVim(v.vim);
      this.editor.setOptions({ raw: v.raw, focus: v.focusView });
    };
    // Closing an overlay gives the keyboard back through the page's focus keeper
    // (app/focusKeeper.ts), to the title field or the editor it was taken from.
    this.shell.view.subscribe(apply);
    apply();
    let lastIndex = this.session.index;
    this.pictures.follow(this.session.path);
    this.session.subscribe(() => {
      this.pictures.follow(this.session.path);
      if (this.session.index === lastIndex) return;
      lastIndex = this.session.index;
      this.editor.nodeMapChanged();
    });
  }

  get openNode(): DocNode | undefined {
    const id = this.editor.nodeId();
    return id === null ? undefined : this.session.index?.byId.get(id);
  }

  // ── Entering and leaving ──────────────────────────────────────

  /** Opens a node for writing (the caller has refused graveyard nodes). */
  enter(id: string, at: OpenAt = "keep"): void {
    const s = this.session;
    const node = s.index?.byId.get(id);
    if (!node) return;
    if (this.editor.nodeId() !== null && this.editor.nodeId() !== id) this.settle();
    s.setFocus(id);
    const title = id === ROOT_ID ? null : (s.titles.get(id) ?? (node.role ? displayTitle(node) : node.title));
    let top: number | null = null;
    if (this.editor.nodeId() !== id) {
      // A section this page has not held yet opens where the writer last left it.
      const place = at === "keep" && !this.editor.hasSaved(id) && s.path !== null ? this.places.get(s.path, id) : null;
      this.editor.open(id, node.body, place ? place.at : at, title);
      top = place?.top ?? null;
    }
    this.pane.set({ node: id, openRev: this.pane.get().openRev + 1 });
    this.shell.view.update({ writing: true });
    this.editor.focus();
    if (top !== null) this.editor.scrollToLine(top);
  }

  /** Writes down where the writer is in the open section (leaving it, the page hiding, now and then while moving). */
  rememberPlace(): void {
    if (this.placeTimer !== null) clearTimeout(this.placeTimer);
    this.placeTimer = null;
    const node = this.editor.nodeId();
    const path = this.session.path;
    const place = this.editor.place();
    if (node !== null && path !== null && place !== null) this.places.set(path, node, place);
  }

  private placeSoon(): void {
    if (this.placeTimer === null) this.placeTimer = setTimeout(() => this.rememberPlace(), PLACE_MS);
  }

  /** Closes a block the text ends inside, commits the title, keeps the editor state and sends what is pending. */
  private settle(): void {
    this.editor.closeOpenBlock();
    void this.session.commitTitle();
    this.editor.saveState();
    void this.session.sendBody();
  }

  leave(): void {
    if (this.editor.nodeId() !== null) {
      this.settle();
      this.editor.leave();
    }
    this.pane.update({ node: null });
    this.shell.view.update({ writing: false });
  }

  // ── The title field ───────────────────────────────────────────

  typeTitle(text: string, composing = false): void {
    this.editor.setTitle(text);
    this.session.noteTitleEdit(composing);
  }

  commitTitle(): void {
    void this.session.commitTitle();
  }

  // ── Edits ─────────────────────────────────────────────────────

  private edited(tr: Transaction): void {
    const node = this.editor.nodeId();
    if (node === null) return;
    const event = ledgerEvent(tr, node, this.editor.vim, Date.now());
    if (event) this.session.record(event);
    this.session.noteEdit();
  }

  /** Enter at the end of a heading line: the back end splits the node, and the writer follows. */
  private headingEnter(view: EditorView): boolean {
    const node = this.editor.nodeId();
    if (node === null || !this.editor.hasUnsent()) return false;
    void this.session.sendBodyFor().then((answer) => {
      if (this.editor.nodeId() !== node) return;
      const last = answer?.structureChanged ? answer.newIds.at(-1) : undefined;
      if (last !== undefined && this.session.index?.byId.has(last)) {
        this.enter(last, "start");
        // Entering saved the old node's state; its text was rewritten, so it goes.
        this.editor.dropSaved(node);
        return;
      }
      const head = view.state.selection.main.head;
      insertText(view, head, head, "\n");
    });
    return true;
  }

  private closedBlock(closing: Closing): void {
    const node = this.openNode;
    const vars = { title: node ? displayTitle(node) : "", marker: closing.insert.trim() };
    this.shell.notice(t(CLOSED_NOTICE[closing.block], vars), 10000);
  }

  // ── View settings ─────────────────────────────────────────────

  cycleFocus(): void {
    this.shell.view.update({ focusView: NEXT_FOCUS[this.shell.view.get().focusView] });
  }

  toggleRaw(): void {
    this.shell.view.update({ raw: !this.shell.view.get().raw });
  }

  /** Allows or withdraws web pictures for the open document, and says which. */
  toggleWebPictures(): void {
    const on = !this.pictures.allowed();
    void this.pictures.set(on).then((done) => {
      if (done) this.shell.notice(t(on ? "notice.webPicturesOn" : "notice.webPicturesOff"), 5000);
    });
  }
}
