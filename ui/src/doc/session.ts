// The front end's copy of the open document and the pipeline that moves the
// writer's edits to the back end: body writes, renames, material fields, the
// automatic save. Switching documents and conflicts build on it (switching.ts,
// external.ts). Every chain of calls is a promise chain; generation counters
// make answers that arrive after their document changed harmless.
import type { ArgsOf, CommandName } from "../bridge/commands";
import { isTransportError, type LinkState } from "../bridge/link";
import type { BodyResult, JournalEvent, MaterialFields, Snapshot, SnapshotAnswer } from "../bridge/types";
import { t, tError } from "../i18n/active";
import { isConflictSignal } from "../i18n/errors";
import { BodyLedger, type BodyWrite } from "./bodyLedger";
import { KeyedChains } from "./chains";
import { HoldChain, keepNewest, type ExternalChange } from "./conflict";
import { JournalQueue } from "./journalQueue";
import { MaterialLedger, type MaterialUpdate } from "./materialLedger";
import { nullEditor, type EditorPort, type Invoke, type UiPort } from "./ports";
import { afterAutoSave, afterChange, type SaveState } from "./saveState";
import { applyChanges, buildIndex, isChangeSet, isNewer, ROOT_ID, withBody, type DocIndex } from "./snapshot";
import { TitleLedger } from "./titleLedger";
import { TransitionQueue } from "./transitions";
import { noKeeping, UnsentKeeper, type KeptStore } from "./unsent";

export const BODY_DEBOUNCE_MS = 1200;
export const AUTOSAVE_MS = 700;
export const CONTEXT_MS = 500;
/** Typed text reaches local storage this long after the last key (a crash of the tab keeps it). */
export const KEEP_MS = 300;

export function isStale(err: unknown): boolean {
  return String(err instanceof Error ? err.message : err).startsWith("vx:stale-document");
}

/** The editing commands that answer with a change set against the revision the page names. */
const BASED_COMMANDS: ReadonlySet<CommandName> = new Set<CommandName>([
  "node_set_body", "verb_apply", "node_graveyard", "doc_capture", "doc_undo", "doc_redo",
]);

/** What the session does when the back end signals a conflict, or an outside change it had to wait for is due. */
export interface ConflictHooks {
  conflict(): void;
  deferred(ev: ExternalChange): void;
}

const NO_CONFLICT_HOOKS: ConflictHooks = { conflict: () => {}, deferred: () => {} };

export class DocSession {
  private _index: DocIndex | null = null;
  private _saveState: SaveState = "none";
  private _focus = ROOT_ID;
  private _revision = 0;
  private _docGen = 0;
  private _conflictGen = 0;
  private _conflictPending = false;
  private _choosing = false;
  private _deferred: ExternalChange | null = null;
  private _proofIgnore: readonly string[] = [];
  private _link: LinkState = "up";
  private _moved: string | null = null;
  private readonly conflicts: ConflictHooks;

  readonly bodies = new BodyLedger();
  readonly titles = new TitleLedger();
  readonly materials = new MaterialLedger();
  readonly queue: TransitionQueue;
  readonly journal: JournalQueue;
  readonly hold: HoldChain;
  /** Text the back end has not confirmed, kept in local storage too. */
  readonly unsent: UnsentKeeper;

  private _bodiesInFlight = 0;
  private lastJournalReport = "";
  private _lastBodyError: { node: string; err: unknown } | null = null;
  private bodyChain: Promise<unknown> = Promise.resolve();
  private _saveChain: Promise<unknown> = Promise.resolve();
  private readonly renameChains = new KeyedChains<boolean>();
  private readonly materialChains = new KeyedChains<boolean>();
  private bodyTimer: ReturnType<typeof setTimeout> | null = null;
  private titleTimer: ReturnType<typeof setTimeout> | null = null;
  private autoTimer: ReturnType<typeof setTimeout> | null = null;
  private contextTimer: ReturnType<typeof setTimeout> | null = null;
  private keepTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly listeners = new Set<() => void>();
  private refetching = false;
  /** Every command goes through here; the editing ones name the revision the page holds. */
  readonly invoke: Invoke;

  constructor(
    invoke: Invoke,
    readonly ui: UiPort,
    private _editor: EditorPort = nullEditor,
    /** This page's name for the back end: a document opened here is held by it (ownership.ts). */
    readonly tab = "",
    kept: KeptStore = noKeeping,
    /** Made with the session itself: what a conflict signal and a due outside change start (external.ts's conflictHooks); none by default. */
    conflicts: (s: DocSession) => ConflictHooks = () => NO_CONFLICT_HOOKS,
  ) {
    this.conflicts = conflicts(this);
    this.unsent = new UnsentKeeper(kept);
    this.invoke = (command, args) => {
      const rev = this.index?.snapshot.rev;
      return invoke(command, rev !== undefined && BASED_COMMANDS.has(command) ? { ...args, base: rev } : args);
    };
    this.queue = new TransitionQueue({ freeze: () => ui.freeze(true), unfreeze: () => ui.freeze(false) });
    this.journal = new JournalQueue({
      append: (path, events) => invoke("journal_append", { path, events }),
      // A journal that keeps failing (a read-only folder) says so once, not
      // at every retry over the save's own message.
      report: (err) => {
        // A back end that is gone has its own notice; the queue retries once it is back.
        if (isTransportError(err)) return;
        const text = t("notice.journalFailed", { err: tError(err) });
        if (text !== this.lastJournalReport) ui.notice(text, 8000);
        this.lastJournalReport = text;
      },
    });
    this.hold = new HoldChain((held, epoch) => invoke("set_conflict_hold", { held, epoch }), () => this.epoch);
  }

  // ── State, read by every part; written only through the methods below ──

  get index(): DocIndex | null {
    return this._index;
  }
  get saveState(): SaveState {
    return this._saveState;
  }
  get focus(): string {
    return this._focus;
  }
  /** Counts the writer's edits; a quiet moment is one where it stayed put. */
  get revision(): number {
    return this._revision;
  }
  /** Bumped by every switch, close and reload: older answers are dropped. */
  get docGen(): number {
    return this._docGen;
  }
  /** Bumped by every outside change: a chooser's answer for an older one does not close a newer one. */
  get conflictGen(): number {
    return this._conflictGen;
  }
  /** A conflict waits for a text-holding overlay to close. */
  get conflictPending(): boolean {
    return this._conflictPending;
  }
  /** The writer's choice in the conflict chooser is being carried out. */
  get choosing(): boolean {
    return this._choosing;
  }
  /** The newest outside change for a snapshot not installed yet. */
  get deferred(): ExternalChange | null {
    return this._deferred;
  }
  /** The proofreading ignore list of the open document. */
  get proofIgnore(): readonly string[] {
    return this._proofIgnore;
  }
  /** Whether the back end can be reached (browser mode loses it when the server stops). */
  get link(): LinkState {
    return this._link;
  }
  /** The path of the document another tab took from this one, until this one opens a document again. */
  get moved(): string | null {
    return this._moved;
  }
  get bodiesInFlight(): number {
    return this._bodiesInFlight;
  }
  get lastBodyError(): { node: string; err: unknown } | null {
    return this._lastBodyError;
  }
  /** The writing editor, once the page has one. */
  get editor(): EditorPort {
    return this._editor;
  }

  attachEditor(editor: EditorPort): void {
    this._editor = editor;
  }

  /** The back end refused a call for a conflict: the chooser's flow starts. */
  conflictSignalled(): void {
    this.conflicts.conflict();
  }

  /** An outside change for a snapshot not installed yet waits for it; only the newest is kept. */
  deferChange(ev: ExternalChange): void {
    this._deferred = keepNewest(this._deferred, ev);
  }

  /** An outside change arrived; answers its generation. */
  noteExternalChange(): number {
    return ++this._conflictGen;
  }

  setConflictPending(pending: boolean): void {
    this._conflictPending = pending;
  }

  setChoosing(choosing: boolean): void {
    this._choosing = choosing;
  }

  /** Older answers are dropped from here on (a reload). */
  nextDocGen(): void {
    this._docGen += 1;
  }

  /** One edit of the writer's, counted. */
  countEdit(): void {
    this._revision += 1;
  }

  setProofIgnore(list: readonly string[]): void {
    this._proofIgnore = list;
  }

  setLink(state: LinkState): void {
    this._link = state;
  }

  /** Runs `run` after every save already asked for; later saves wait for this one. */
  chainSave<T>(run: () => Promise<T>): Promise<T> {
    const answer = this._saveChain.then(run);
    this._saveChain = answer.catch(() => {});
    return answer;
  }

  /** The document is no longer shown here: no index, the focus back at the root; `moved` when another tab took it. */
  unload(moved: string | null = this._moved): void {
    this._index = null;
    this._focus = ROOT_ID;
    this._moved = moved;
  }

  /** A document just opened replaces whatever was shown, from nothing. */
  installOpened(snapshot: Snapshot): void {
    this._index = null;
    this._moved = null;
    this.install(snapshot);
  }

  get epoch(): number | null {
    return this.index?.snapshot.epoch ?? null;
  }

  /** The page that will hold a document it opens, for the back end's hand-over (none in a page without a name). */
  get holding(): { tab?: string } {
    return this.tab === "" ? {} : { tab: this.tab };
  }

  get path(): string | null {
    return this.index?.snapshot.path ?? null;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  changed(): void {
    for (const l of [...this.listeners]) l();
  }

  setSaveState(state: SaveState): void {
    if (state === this.saveState) return;
    this._saveState = state;
    this.changed();
  }

  // ── Installing ────────────────────────────────────────────────

  /**
   * Accepts a snapshot unless an older one; answers whether it was installed.
   * A change set is accepted only over the revision it was made against;
   * otherwise the whole snapshot is asked for instead.
   */
  install(snapshot: SnapshotAnswer): boolean {
    if (!isNewer(this.index?.snapshot ?? null, snapshot)) return false;
    const pathChanged = snapshot.path !== this.path;
    if (isChangeSet(snapshot)) {
      const applied = this.index ? applyChanges(this.index, snapshot) : null;
      if (!applied) {
        this.refetchSnapshot();
        return false;
      }
      this._index = applied;
    } else {
      this._index = buildIndex(snapshot, this.index);
    }
    this.syncEditor();
    if (!this._index.byId.has(this._focus)) this._focus = ROOT_ID;
    if (pathChanged) this.scheduleContext();
    this.changed();
    this.runDeferred(snapshot.epoch);
    return true;
  }

  private refetchSnapshot(): void {
    if (this.refetching) return;
    this.refetching = true;
    this.invoke("doc_snapshot", {})
      .then((whole: Snapshot) => {
        if (whole.path === this.path) this.install(whole);
      })
      .catch(() => {})
      .finally(() => {
        this.refetching = false;
      });
  }

  private syncEditor(): void {
    const open = this.editor.nodeId();
    if (!open || !this.index) return;
    const node = this.index.byId.get(open);
    if (!node) {
      this.editor.close();
      this.ui.leaveWriteMode();
      return;
    }
    if (node.body === this.editor.text()) return;
    if (this.editor.hasUnsent()) void this.sendBody();
    else if (this.bodiesInFlight === 0 && !this.bodies.owedFor(open)) this.editor.replaceText(node.body);
  }

  private runDeferred(epoch: number): void {
    const ev = this.deferred;
    if (!ev || ev.epoch > epoch) return;
    this._deferred = null;
    if (ev.epoch === epoch) this.conflicts.deferred(ev);
  }

  setFocus(id: string): void {
    if (id === this.focus || !this.index?.byId.has(id)) return;
    this._focus = id;
    this.scheduleContext();
    this.changed();
  }

  // ── Body writes ───────────────────────────────────────────────

  /** Every editor edit: unsent text, a new revision, and a send 1.2 s later. */
  noteEdit(): void {
    this._revision += 1;
    this.setSaveState(afterChange(this.saveState));
    this.scheduleBodySend();
    this.scheduleKeep();
  }

  private scheduleKeep(): void {
    if (this.keepTimer !== null) clearTimeout(this.keepTimer);
    this.keepTimer = setTimeout(() => {
      this.keepTimer = null;
      const node = this.editor.nodeId();
      if (node && this.editor.hasUnsent()) this.keepBody(node, this.editor.text());
    }, KEEP_MS);
  }

  private keepBody(node: string, body: string): void {
    this.unsent.keep({ node, title: this.index?.byId.get(node)?.title ?? "", body });
  }

  private scheduleBodySend(): void {
    this.cancelBodySend();
    this.bodyTimer = setTimeout(() => {
      this.bodyTimer = null;
      // A heading line being typed would split the node mid-word, and an unclosed
      // fence would swallow the sections after it: wait until neither holds.
      if (this.editor.holdsSend()) this.scheduleBodySend();
      else void this.sendBody();
    }, BODY_DEBOUNCE_MS);
  }

  private cancelBodySend(): void {
    if (this.bodyTimer !== null) clearTimeout(this.bodyTimer);
    this.bodyTimer = null;
  }

  /** Sends the editor's text, else one owed write; answers false when nothing landed. */
  sendBody(): Promise<boolean> {
    return this.sendBodyFor().then((answer) => answer !== null);
  }

  /** As sendBody, answering the back end's report (structure change, new ids), or null. */
  sendBodyFor(): Promise<BodyResult | null> {
    this.cancelBodySend();
    const node = this.editor.nodeId();
    let write: BodyWrite | undefined;
    if (node && this.editor.hasUnsent() && this.index) {
      write = this.bodies.write(node, this.editor.text(), this.epoch);
      this.editor.markSent();
      this.keepBody(node, write.body);
    } else {
      write = this.bodies.take();
    }
    if (!write) return Promise.resolve(null);
    const w = write;
    if (this.index) this._index = withBody(this.index, w.node, w.body);
    this._bodiesInFlight += 1;
    const run = this.bodyChain.then(() => this.deliverBody(w));
    this.bodyChain = run;
    return run;
  }

  private async deliverBody(w: BodyWrite): Promise<BodyResult | null> {
    let answer: BodyResult | undefined;
    let failure: unknown = null;
    try {
      answer = await this.queue.track(this.invoke("node_set_body", { id: w.node, body: w.body, epoch: w.epoch }));
    } catch (err) {
      failure = err;
    } finally {
      this._bodiesInFlight -= 1;
    }
    if (!this.bodies.isCurrent(w) || !this.index?.byId.has(w.node)) return null;
    // The document is no longer this page's: the text goes to a recovery bundle, never nowhere.
    if (isStale(failure)) return this.keepStray([w]).then(() => null);
    if (failure !== null || !answer) {
      this.bodies.hold(w);
      this._lastBodyError = { node: w.node, err: failure ?? "" };
      this.setSaveState("failed");
      // A back end that is gone is shown once by the link, not at every write.
      if (!isTransportError(failure)) this.ui.notice(t("notice.saveFailed", { err: tError(failure ?? "") }), 8000);
      if (isConflictSignal(failure)) this.conflictSignalled();
      return null;
    }
    this.unsent.landed(w.node, w.body);
    if (this.lastBodyError?.node === w.node) this._lastBodyError = null;
    if (answer.snapshot) this.install(answer.snapshot);
    this.markChanged();
    this.ui.bodyLanded();
    return answer;
  }

  /**
   * Keeps text the back end refused as belonging to a document this page no
   * longer holds in a recovery bundle beside that document, and says where.
   * Answers false when not even the bundle could be written (the text stays owed).
   */
  async keepStray(writes: readonly (BodyWrite & { readonly title?: string })[]): Promise<boolean> {
    const path = this.path;
    if (writes.length === 0 || path === null) return true;
    const bodies = writes.map((w) => ({ id: w.node, title: w.title ?? this.index?.byId.get(w.node)?.title ?? "", body: w.body }));
    try {
      const kept = await this.invoke("doc_rescue_stray", { path, bodies });
      for (const w of writes) this.unsent.drop(w.node, w.body);
      this.ui.notice(t("notice.strayKept", { path: kept }), 20000, true);
      return true;
    } catch (err) {
      for (const w of writes) this.bodies.hold(w);
      this.setSaveState("failed");
      this.ui.notice(t("notice.saveFailed", { err: tError(err) }), 10000);
      return false;
    }
  }

  /** Every text the back end lacks: the editor's unsent text and the owed writes (taken out of the ledger). */
  takeUnsent(): BodyWrite[] {
    const writes: BodyWrite[] = [];
    const node = this.editor.nodeId();
    if (node && this.editor.hasUnsent() && this.index) {
      writes.push(this.bodies.write(node, this.editor.text(), this.epoch));
      this.editor.markSent();
    }
    for (let w = this.bodies.take(); w; w = this.bodies.take()) writes.push(w);
    return writes;
  }

  /**
   * The page is closing: every body the back end lacks goes out in requests
   * that outlive the page, the last one asking for the save (or a bare save
   * when only that is owed). False when something could not be sent.
   */
  sendOnClose(send: <C extends CommandName>(command: C, args: ArgsOf<C>) => boolean): boolean {
    if (this.epoch === null) return true;
    this.cancelBodySend();
    this.cancelAutoSave();
    // Each rename asks for the save itself: it may be served after the last body.
    let ok = true;
    for (const [node, title] of this.renamesOwedOnClose()) {
      ok = send("verb_apply", { verb: { kind: "rename", node, title }, epoch: this.epoch, save: true }) && ok;
    }
    const writes = this.takeUnsent();
    // Whatever the requests below carry, local storage keeps it until a later page sees it landed.
    for (const w of writes) this.keepBody(w.node, w.body);
    if (writes.length === 0) {
      const unsaved = this.saveState === "dirty" || this.saveState === "failed" || this.saveState === "saving";
      return (!unsaved || send("doc_save", { epoch: this.epoch })) && ok;
    }
    writes.forEach((w, i) => {
      const last = i === writes.length - 1;
      ok = send("node_set_body", { id: w.node, body: w.body, epoch: this.epoch, save: last }) && ok;
    });
    return ok;
  }

  /** Sends now, then again while writes are owed (at most as many as were owed). */
  async flushBodies(): Promise<void> {
    const rounds = this.bodies.owedCount;
    await this.sendBody();
    for (let i = 0; i < rounds && this.bodies.behind; i++) await this.sendBody();
  }

  /** Before every structural command: no body may be left behind. */
  async verbGate(): Promise<boolean> {
    // An outline whose text is still on its way has no bodies to act on.
    if (this.index?.snapshot.outlineOnly) {
      this.ui.notice(t("notice.transitionBusy"));
      return false;
    }
    await this.flushBodies();
    if (!this.bodies.behind) return true;
    const failed = this.lastBodyError;
    const node = failed ? this.index?.byId.get(failed.node) : undefined;
    this.ui.notice(
      node && failed
        ? t("notice.verbBlockedAt", { title: node.title, err: tError(failed.err) })
        : t("notice.verbBlocked"),
      10000,
    );
    return false;
  }

  // ── Titles ────────────────────────────────────────────────────

  /**
   * A keystroke in the title field: the rename goes out after the same pause
   * as body text, so a title the writer never confirmed with Enter is saved
   * too. While an input method composes, the send waits for its end.
   */
  noteTitleEdit(composing: boolean): void {
    this._revision += 1;
    this.markChanged();
    this.cancelTitleCommit();
    if (composing) return;
    this.titleTimer = setTimeout(() => {
      this.titleTimer = null;
      void this.commitTitle();
    }, BODY_DEBOUNCE_MS);
  }

  private cancelTitleCommit(): void {
    if (this.titleTimer !== null) clearTimeout(this.titleTimer);
    this.titleTimer = null;
  }

  /** Commits the title field; answers false when a rename failed. */
  async commitTitle(): Promise<boolean> {
    this.cancelTitleCommit();
    const id = this.editor.nodeId();
    const draft = this.editor.titleDraft();
    const node = id ? this.index?.byId.get(id) : undefined;
    if (!id || draft === null || !node || node.role || id === ROOT_ID) return true;
    if (draft === (this.titles.get(id) ?? node.title)) return this.renameChains.tail(id) ?? Promise.resolve(true);
    this.titles.record(id, draft);
    const epoch = this.epoch;
    return this.renameChains.run(id, async () => {
      try {
        const result = await this.queue.track(this.invoke("verb_apply", { verb: { kind: "rename", node: id, title: draft }, epoch }));
        this.titles.confirm(id, draft);
        this.install(result.snapshot);
        this.markChanged();
        return true;
      } catch (err) {
        this.ui.notice(tError(err), 8000);
        if (isConflictSignal(err)) this.conflictSignalled();
        return false;
      }
    });
  }

  /** Titles typed but not confirmed: the open node's field, and renames still on their way. */
  private renamesOwedOnClose(): Map<string, string> {
    const owed = new Map(this.titles.entries());
    const id = this.editor.nodeId();
    const draft = this.editor.titleDraft();
    const node = id ? this.index?.byId.get(id) : undefined;
    if (id && draft !== null && node && !node.role && id !== ROOT_ID && draft !== node.title) owed.set(id, draft);
    return owed;
  }

  get renamesPending(): boolean {
    return this.renameChains.busy || this.titles.any;
  }

  titleDiffers(): boolean {
    const id = this.editor.nodeId();
    const draft = this.editor.titleDraft();
    const node = id ? this.index?.byId.get(id) : undefined;
    return draft !== null && node !== undefined && draft !== node.title;
  }

  // ── Material fields ───────────────────────────────────────────

  editMaterial(id: string, fields: MaterialFields): Promise<boolean> {
    this._revision += 1;
    this.markChanged();
    return this.sendMaterial(this.materials.capture(id, fields, this.epoch));
  }

  sendMaterial(update: MaterialUpdate): Promise<boolean> {
    return this.materialChains.run(update.id, async () => {
      try {
        await this.invoke("material_update", { id: update.id, ...update.fields, epoch: update.epoch });
        this.materials.landed(update);
        this.ui.refreshMaterials();
        return true;
      } catch (err) {
        this.materials.hold(update);
        this.setSaveState("failed");
        this.ui.notice(tError(err), 8000);
        return false;
      }
    });
  }

  materialsSettled(): Promise<void> {
    return this.materialChains.settled();
  }

  get materialsPending(): boolean {
    return this.materialChains.busy || this.materials.pending;
  }

  // ── Automatic save ────────────────────────────────────────────

  markChanged(): void {
    this.setSaveState(afterChange(this.saveState));
    this.cancelAutoSave();
    const gen = this.docGen;
    this.autoTimer = setTimeout(() => {
      this.autoTimer = null;
      if (gen === this.docGen) void this.autoSave();
    }, AUTOSAVE_MS);
  }

  cancelAutoSave(): void {
    if (this.autoTimer !== null) clearTimeout(this.autoTimer);
    this.autoTimer = null;
  }

  private autoSave(): Promise<void> {
    if (this.hold.held || this.epoch === null) return Promise.resolve();
    this.setSaveState("saving");
    const gen = this.docGen;
    const epoch = this.epoch;
    const run = this._saveChain.then(async () => {
      let ok = true;
      const covered = this.unsent.landedNow();
      try {
        await this.invoke("doc_save", { epoch });
        this.unsent.saved(covered);
      } catch (err) {
        ok = false;
        if (gen !== this.docGen) return;
        if (!isTransportError(err)) this.ui.notice(t("notice.saveFailed", { err: tError(err) }), 8000);
        if (isConflictSignal(err)) this.conflictSignalled();
      }
      if (gen !== this.docGen) return;
      this.setSaveState(afterAutoSave(ok, this.leftovers()));
    });
    this._saveChain = run;
    return run;
  }

  leftovers() {
    return {
      bodiesOwed: this.bodies.behind,
      materialsOwed: this.materials.owedCount > 0,
      materialsPending: this.materialsPending,
      titleDiffers: this.titleDiffers(),
      renamesPending: this.renamesPending,
    };
  }

  /** Queues a journal event for the open document (source-ledger entries and the like). */
  record(event: JournalEvent): void {
    if (this.path !== null) this.journal.record(this.path, event);
  }

  // ── Context for the local API ─────────────────────────────────

  scheduleContext(): void {
    if (this.contextTimer !== null) clearTimeout(this.contextTimer);
    this.contextTimer = setTimeout(() => {
      this.contextTimer = null;
      const doc = this.path;
      const context = doc === null ? { doc } : { doc, node: this.focus };
      this.invoke("set_context", { context }).catch(() => {});
    }, CONTEXT_MS);
  }

  /**
   * A new run of the back end opened the document again (its epochs and
   * revisions start over, so the installed copy's order means nothing):
   * installs it in place, keeping the editor and every owed write, which now
   * go to the new epoch.
   */
  adopt(snapshot: Snapshot): void {
    this.bodies.rebase(snapshot.epoch);
    this.materials.rebaseEpoch(snapshot.epoch);
    this.hold.reset();
    this._index = null;
    this.install(snapshot);
  }

  /** Forgets everything that belonged to the document being left. */
  resetPerDocument(): void {
    this._docGen += 1;
    this.unsent.switchTo(null);
    this.cancelAutoSave();
    this.cancelBodySend();
    this.cancelTitleCommit();
    this.ui.resetViews();
    this.hold.reset();
    this._conflictPending = false;
    this.editor.close();
    this.bodies.reset();
    this.titles.reset();
    this.materials.reset();
    this._lastBodyError = null;
    this._proofIgnore = [];
    this.invoke("discussion_close_all", {}).catch(() => {});
    this.ui.leaveWriteMode();
  }
}

/** The "doc-refresh" event: a capture made through the local API. */
export function onDocRefresh(s: DocSession, snapshot: SnapshotAnswer): void {
  if (snapshot.path === s.path && !s.queue.busy) s.install(snapshot);
}
