// The frame's controller (`Shell`): one instance that owns the interface state
// around the document, applies settings, opens and closes overlays and carries
// out the window and document commands. React components read it through
// hooks and call its methods; nothing here draws.
import { activeLang, setActiveLang, t, tError } from "../i18n/active";
import { chooseKeep, chooseReload, conflictCancelRefused, overlayClosed } from "../doc/external";
import { fullSave } from "../doc/fullSave";
import { nullEditor, type Invoke, type UiPort } from "../doc/ports";
import { DocSession } from "../doc/session";
import { switchDocument } from "../doc/switching";
import { chooserKey, type ChooserKey } from "./chooser";
import { FileChooser, folderOf, type FilePurpose } from "./files";
import { pathForNew } from "./replace";
import { deriveMode, hintKey, holdsText, type Mode } from "../state/mode";
import { NoticeStore } from "./notices";
import type { Platform } from "../bridge/platform";
import { Settings, type KeyValueStore, type Position } from "./settings";
import { startActions, type StartAction } from "./startPage";
import { Store } from "../state/store";
import { initialView, type ChooserOverlay, type OverlayBody, type ShellView } from "./view";
import { openableLink, stepZoom, zoomPercent } from "./windowing";

export class Shell {
  readonly settings: Settings;
  readonly notices = new NoticeStore();
  readonly view: Store<ShellView>;
  readonly session: DocSession;
  /** Bumped when the stored recent list changes, so the start page redraws. */
  readonly recentRev = new Store(0);
  /** Browser mode's in-page file chooser, in place of the window's dialogs. */
  readonly files: FileChooser;
  /** Called after each body write the back end accepted (the compiled preview follows them). */
  readonly bodyLandings = new Set<() => void>();
  /** Called when the document's materials should be listed again (the side panel follows them). */
  readonly materialChanges = new Set<() => void>();
  /** Called with where the writer left a document just opened (the outline puts them back there). */
  readonly resumes = new Set<(at: Position) => void>();

  constructor(
    readonly invoke: Invoke,
    readonly platform: Platform,
    store: KeyValueStore,
    browserLanguage: string,
    /** This page's name for the back end (one per tab, kept across its reloads). */
    tab = "",
  ) {
    this.settings = new Settings(store, browserLanguage);
    const s = this.settings;
    this.view = new Store(initialView(s.zoom, s.paneRatio, s.vim, s.structView));
    // The writer's unconfirmed text is kept in the same storage as the settings. The page's
    // conflicts start from the back end's "doc-external-change" event (events.ts), not from session hooks.
    this.session = new DocSession(invoke, this.uiPort(), nullEditor, tab, store);
    this.files = new FileChooser({
      invoke,
      overlay: () => this.view.get().overlay,
      openOverlay: (o) => this.openOverlay(o),
      closeOverlay: () => this.closeOverlay(),
      notice: (text, ms) => this.notice(text, ms),
      nearFolder: () => {
        const near = this.session.path ?? this.settings.lastFile;
        return near ? folderOf(near) : undefined;
      },
      chosen: (purpose, path) => void this.chosenFile(purpose, path),
    });
    setActiveLang(s.lang);
    platform.setTitle(t("brand.wordmark"));
    if (s.zoom !== 1) platform.applyZoom(s.zoom);
  }

  get hasShell(): boolean {
    return this.platform.hasShell;
  }

  notice(text: string, ms?: number, holdsTextFlag = false): void {
    this.notices.show(text, ms, holdsTextFlag);
  }

  mode(): Mode {
    const v = this.view.get();
    return deriveMode({ ...v, overlay: v.overlay?.kind ?? null, startPage: this.session.index === null });
  }

  hint(discussionOpen = false) {
    const v = this.view.get();
    const documentHistory = v.overlay?.kind === "history" && v.overlay.document === true;
    return hintKey({ ...v, overlay: v.overlay?.kind ?? null, startPage: this.session.index === null, discussionOpen, documentHistory });
  }

  // ── Settings-backed commands ──────────────────────────────────

  toggleLang(): void {
    const next = activeLang() === "zh" ? "en" : "zh";
    this.settings.lang = next;
    setActiveLang(next);
    this.platform.setTitle(t("brand.wordmark"));
  }

  zoom(step: "in" | "out" | "reset"): void {
    const zoom = stepZoom(this.view.get().zoom, step);
    this.settings.zoom = zoom;
    this.view.update({ zoom });
    this.platform.applyZoom(zoom);
    this.notice(t("notice.zoom", { pct: zoomPercent(zoom) }), 1500);
  }

  setPaneRatio(ratio: number): void {
    this.settings.paneRatio = ratio;
    this.view.update({ paneRatio: this.settings.paneRatio });
  }

  toggleZen(): void {
    const zen = !this.view.get().zen;
    this.view.update({ zen });
    this.platform.setFullscreen(zen);
  }

  /** Leaving full screen by other means clears the zen look. */
  fullscreenLeft(): void {
    this.view.update({ zen: false });
  }

  openLink(text: string): void {
    const url = openableLink(text);
    if (!url) {
      this.notice(t("notice.openFailed", { err: text }), 6000);
      return;
    }
    this.platform.openUrl(url).catch((err) => this.notice(t("notice.openFailed", { err: tError(err) }), 6000));
  }

  setVim(on: boolean): void {
    this.settings.vim = on;
    this.view.update({ vim: on });
  }

  /** Capture opens over anything but another overlay, and only with a document open. */
  openCapture(): boolean {
    if (this.view.get().overlay || !this.session.index) return false;
    this.openOverlay({ kind: "capture" });
    return true;
  }

  openPalette(): void {
    if (this.view.get().overlay?.kind === "palette") this.closeOverlay();
    else this.openOverlay({ kind: "palette" });
  }

  // ── Documents ─────────────────────────────────────────────────

  startActions(): StartAction[] {
    return startActions(this.settings.lastFile, this.settings.recent);
  }

  async runStart(action: StartAction): Promise<void> {
    switch (action.kind) {
      case "resume":
      case "recent":
        await this.openPath(action.path);
        return;
      case "new":
        await this.newDocument();
        return;
      case "open":
        await this.openDocument();
        return;
    }
  }

  forget(path: string): void {
    this.settings.forget(path);
    this.recentRev.set(this.recentRev.get() + 1);
  }

  async openPath(path: string): Promise<boolean> {
    if (!this.hasShell) return false;
    // Read before the switch: installing the document moves the focus to its top.
    const at = this.settings.position(path);
    const opened = await switchDocument(this.session, { kind: "open", path });
    if (opened && at) for (const resume of [...this.resumes]) resume(at);
    return opened;
  }

  async openDocument(): Promise<void> {
    if (!this.hasShell) return;
    if (!this.platform.nativeDialogs) return this.files.open("open");
    const path = await this.platform.pickOpen().catch((err: unknown) => this.failed(err));
    if (path) await this.openPath(path);
  }

  async newDocument(): Promise<void> {
    if (!this.hasShell) return;
    if (!this.platform.nativeDialogs) return this.files.open("new");
    const picked = await this.platform.pickNew(t("new.defaultName")).catch((err: unknown) => this.failed(err));
    const path = picked ? await pathForNew(this, picked) : null;
    if (path) await switchDocument(this.session, { kind: "new", path });
  }

  private async chosenFile(purpose: FilePurpose, path: string): Promise<void> {
    if (purpose === "open") await this.openPath(path);
    else await switchDocument(this.session, { kind: "new", path });
  }

  closeDocument(): Promise<boolean> {
    return switchDocument(this.session, { kind: "close" });
  }

  save(): Promise<unknown> {
    return fullSave(this.session);
  }

  revealDocument(): void {
    const path = this.session.path;
    if (path) this.platform.reveal(path).catch((err) => this.failed(err));
  }

  private failed(err: unknown): null {
    this.notice(tError(err), 8000);
    return null;
  }

  // ── Overlays ──────────────────────────────────────────────────

  openOverlay(overlay: OverlayBody): void {
    const current = this.view.get().overlay;
    const returnTo = current ? current.returnTo : this.mode();
    this.view.update({ overlay: { ...overlay, returnTo } });
  }

  closeOverlay(): void {
    const closing = this.view.get().overlay;
    if (!closing) return;
    this.view.update({ overlay: null });
    if (holdsText(closing.kind)) overlayClosed(this.session);
  }

  chooserKey(key: ChooserKey): boolean {
    const o = this.view.get().overlay;
    if (!o || !("options" in o)) return false;
    const action = chooserKey(o.options, o.highlighted, key, o.disabled || this.view.get().frozen);
    switch (action.kind) {
      case "none":
        return false;
      case "move":
        this.view.update({ overlay: { ...o, highlighted: action.index } });
        return true;
      case "pick": {
        const option = o.options[action.index];
        if (option) o.onPick(option.id);
        return true;
      }
      case "cancel":
        if (o.onCancel) o.onCancel();
        else o.onRefuse?.();
        return true;
    }
  }

  /** Enter in the prompt: a stale prompt keeps its text and says why; it closes only on success. */
  async confirmPrompt(text: string): Promise<void> {
    const o = this.view.get().overlay;
    if (!o || o.kind !== "prompt" || o.busy) return;
    if (o.stale) {
      this.notice(t("notice.overlayStale"), 12000);
      return;
    }
    this.view.update({ overlay: { ...o, busy: true } });
    const ok = await o.onConfirm(text).catch(() => false);
    const now = this.view.get().overlay;
    if (now?.kind !== "prompt") return;
    if (ok) this.closeOverlay();
    else this.view.update({ overlay: { ...now, busy: false } });
  }

  /** Hovering a chooser option highlights it. */
  highlight(index: number): void {
    const o = this.view.get().overlay;
    if (o && "options" in o && index >= 0 && index < o.options.length) this.view.update({ overlay: { ...o, highlighted: index } });
  }

  openRecent(): void {
    const entries = this.settings.recent;
    this.openOverlay({
      kind: "recent",
      title: t("recent.title"),
      options: entries.map((e, i) => ({ id: e.path, label: e.name, hotkey: String(i + 1) })),
      highlighted: 0,
      disabled: false,
      onPick: (path) => {
        this.closeOverlay();
        void this.openPath(path);
      },
      onCancel: () => this.closeOverlay(),
    });
  }

  openConflict(): void {
    const pick = (run: () => Promise<void>) => {
      this.setChooserDisabled(true);
      void run().finally(() => this.setChooserDisabled(false));
    };
    const chooser: ChooserOverlay = {
      kind: "conflict",
      title: t("conflict.title"),
      hint: t("conflict.hint"),
      options: [
        { id: "reload", label: t("conflict.reload"), hotkey: "r" },
        { id: "keep", label: t("conflict.keep"), hotkey: "k" },
      ],
      highlighted: 1,
      disabled: false,
      onPick: (id) => pick(() => (id === "reload" ? chooseReload(this.session) : chooseKeep(this.session))),
      onRefuse: () => conflictCancelRefused(this.session),
    };
    this.openOverlay(chooser);
  }

  /** Another tab took the document: this one says so and offers to take it back. */
  documentMoved(path: string): void {
    this.openOverlay({
      kind: "confirm",
      title: t("moved.title"),
      detail: path,
      hint: t("moved.hint"),
      options: [
        { id: "take", label: t("moved.take"), hotkey: "t" },
        { id: "leave", label: t("moved.leave") },
      ],
      highlighted: 0,
      disabled: false,
      onPick: (id) => {
        this.closeOverlay();
        if (id === "take") void this.openPath(path);
      },
      onCancel: () => this.closeOverlay(),
    });
  }

  private setChooserDisabled(disabled: boolean): void {
    const o = this.view.get().overlay;
    if (o && "options" in o) this.view.update({ overlay: { ...o, disabled } });
  }

  async openAbout(): Promise<void> {
    this.openOverlay({ kind: "about" });
    if (this.view.get().version === null) {
      const version = this.hasShell ? await this.platform.version() : null;
      this.view.update({ version: version ?? "dev" });
    }
  }

  private uiPort(): UiPort {
    return {
      notice: (text, ms, holds) => this.notice(text, ms, holds),
      freeze: (frozen) => this.view.update({ frozen }),
      settleInput: () => this.platform.settleActive(),
      textOverlayOpen: () => holdsText(this.view.get().overlay?.kind ?? null),
      openConflict: () => this.openConflict(),
      closeConflict: () => {
        if (this.view.get().overlay?.kind === "conflict") this.closeOverlay();
      },
      reveal: (path) => void this.platform.reveal(path).catch((err) => this.failed(err)),
      resetViews: () => this.resetViews(),
      leaveWriteMode: () => this.view.update({ writing: false }),
      recordRecent: (path) => {
        this.settings.recordOpened(path);
        this.recentRev.set(this.recentRev.get() + 1);
      },
      refreshMaterials: () => {
        for (const f of [...this.materialChanges]) f();
      },
      bodyLanded: () => {
        for (const f of [...this.bodyLandings]) f();
      },
      documentMoved: (path) => this.documentMoved(path),
    };
  }

  /** A text-holding overlay survives a switch but may no longer save; others close. */
  private resetViews(): void {
    const o = this.view.get().overlay;
    const overlay = o && holdsText(o.kind) ? { ...o, stale: true } : null;
    this.view.update({ overlay, paneSlot: "none", panelFocus: false, writing: false });
  }
}
