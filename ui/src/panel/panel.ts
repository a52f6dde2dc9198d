// The side panel's state and the actions on it: the list and its scope, the
// one open item, moving and deleting items, material fields. Discussions'
// own actions are in talk.ts, the collect overlay in collecting.ts; the
// components in this folder only draw this state and call these methods.
import type { DiscussionFile, MaterialFields, MaterialFile, MaterialMeta, Turn } from "../bridge/types";
import { ROOT_ID } from "../doc/snapshot";
import { t, tError } from "../i18n/active";
import { type AnchorCount } from "../outline/labels";
import { displayTitle } from "../doc/titles";
import { treeOf } from "../outline/tree";
import type { Writer } from "../editor/writer";
import type { Shell } from "../frame/controller";
import type { Outline } from "../outline/outline";
import type { CommandPalette } from "../palette/controller";
import { fileName } from "../frame/settings";
import { Store } from "../state/store";
import { Drafts, EMPTY_DRAFT, type Draft } from "./drafts";
import { anchorCounts, chipLabel, listFor, nextScope, selectionIn, type Listing, type ListTree, type Scope } from "./listing";
import type { Failure } from "./transcript";

/** An open discussion's process, as its events tell it. */
export interface TalkState {
  readonly live: boolean;
  readonly busy: boolean;
  readonly streaming: string | null;
  readonly tool: string | null;
  readonly armed: boolean;
  readonly sending: boolean;
  readonly draft: Draft;
  /** Bumped when the view should go to the end (the writer sent something). */
  readonly followRev: number;
  /** The assistant program's last failure, said to the writer (in the current language) until the next send. */
  readonly problem: Failure | null;
}

export type OpenItem =
  | { readonly kind: "material"; readonly meta: MaterialMeta; readonly file: MaterialFile | null }
  | { readonly kind: "discussion"; readonly meta: MaterialMeta; readonly file: DiscussionFile | null; readonly talk: TalkState };

export interface PanelState {
  readonly all: readonly MaterialMeta[];
  readonly scope: Scope;
  /** The selected row as last placed; `selectedId` names its item, which the selection follows. */
  readonly selected: number;
  readonly selectedId: string | null;
  readonly open: OpenItem | null;
  /** Bumped to move the keyboard into the open reader's input. */
  readonly inputRev: number;
}

export const IDLE_TALK: TalkState = {
  live: false, busy: false, streaming: null, tool: null, armed: false, sending: false, draft: EMPTY_DRAFT, followRev: 0,
  problem: null,
};

const FAIL_MS = 8000;

export class SidePanel {
  readonly state: Store<PanelState>;
  readonly drafts: Drafts;
  /** Open, spawn and reanchor requests: only the newest answer counts. */
  private seq = 0;
  /** The item a move was asked for, until the node picker answers. */
  private moving: MaterialMeta | null = null;

  constructor(
    readonly shell: Shell,
    readonly outline: Outline,
    /** The writing pane; none in unit tests. */
    readonly writer: Writer | null,
    private readonly palette: CommandPalette,
  ) {
    this.state = new Store<PanelState>({
      all: [], scope: shell.settings.panelScope, selected: 0, selectedId: null, open: null, inputRev: 0,
    });
    this.drafts = new Drafts({
      load: () => shell.settings.discussionDrafts,
      save: (v) => (shell.settings.discussionDrafts = v),
    });
    // A document switch empties the pane; what it held belongs to the old document.
    shell.view.subscribe(() => {
      if (shell.view.get().paneSlot !== "panel" && this.state.get().open) this.state.update({ open: null });
    });
  }

  get session() {
    return this.shell.session;
  }

  /** Materials and discussions anchored at a node, for the outline's badges. */
  anchoredAt(id: string): AnchorCount {
    return this.counts().get(id) ?? { count: 0, live: false };
  }

  get isOpen(): boolean {
    return this.shell.view.get().paneSlot === "panel";
  }

  get readerOpen(): boolean {
    return this.isOpen && this.state.get().open !== null;
  }

  get sessionOpen(): boolean {
    return this.isOpen && this.state.get().open?.kind === "discussion";
  }

  nextSeq(): number {
    return ++this.seq;
  }

  isCurrent(seq: number): boolean {
    return seq === this.seq;
  }

  /** Commands are refused while a document transition runs. */
  refusedBusy(): boolean {
    if (!this.session.queue.busy) return false;
    this.shell.notice(t("notice.transitionBusy"));
    return true;
  }

  failed(err: unknown): void {
    this.shell.notice(tError(err), FAIL_MS);
  }

  // ── The list ──────────────────────────────────────────────────

  private countsCache: { all: readonly MaterialMeta[]; map: Map<string, { count: number; live: boolean }> } | null = null;

  private counts() {
    const all = this.state.get().all;
    if (this.countsCache?.all !== all) this.countsCache = { all, map: anchorCounts(all) };
    return this.countsCache.map;
  }

  /** Materials and discussions anchored anywhere in a subtree. */
  countIn(id: string): number {
    const tree = this.listTree();
    return this.state.get().all.filter((m) => tree.pos(m.anchor) >= 0 && tree.within(m.anchor, id)).length;
  }

  listTree(): ListTree {
    const index = this.session.index;
    const tree = index ? treeOf(index) : null;
    return {
      pos: (id) => tree?.pos(id) ?? -1,
      within: (id, top) => tree?.within(id, top) ?? false,
      titleOf: (id) => {
        const node = tree?.node(id);
        if (!node) return undefined;
        return id === ROOT_ID ? fileName(this.session.path ?? "") : displayTitle(node);
      },
    };
  }

  listing(): Listing {
    const s = this.state.get();
    return listFor(s.all, s.scope, this.session.focus, this.listTree());
  }

  async refresh(): Promise<void> {
    if (!this.session.index) {
      this.setAll([]);
      return;
    }
    const path = this.session.path;
    try {
      const all = await this.shell.invoke("material_list", {});
      if (this.session.path === path) this.setAll(all);
    } catch (err) {
      this.failed(err);
    }
  }

  private setAll(all: readonly MaterialMeta[]): void {
    const s = this.state.get();
    const open = s.open ? all.find((m) => m.id === s.open?.meta.id) : undefined;
    this.state.update({ all, ...(s.open && open ? { open: { ...s.open, meta: { ...open, live: s.open.meta.live } } } : {}) });
    this.settleSelection();
    // The outline's badges read the counts as they draw.
    this.outline.state.update({});
  }

  cycleScope(): void {
    const scope = nextScope(this.state.get().scope);
    this.shell.settings.panelScope = scope;
    this.state.update({ scope });
    this.select(0);
  }

  select(index: number): void {
    const items = this.listing().items;
    const selected = Math.max(0, Math.min(index, items.length - 1));
    this.state.update({ selected, selectedId: items[selected]?.id ?? null });
  }

  /** The selection's row in `listing`. */
  selectedIndex(listing: Listing = this.listing()): number {
    const s = this.state.get();
    return selectionIn(listing.items, s.selectedId, s.selected);
  }

  /** After the list changed: the selection stays on its item, or takes the row's new one when its item went. */
  private settleSelection(): void {
    const s = this.state.get();
    const items = this.listing().items;
    const selected = this.selectedIndex();
    const selectedId = items[selected]?.id ?? null;
    if (selected !== s.selected || selectedId !== s.selectedId) this.state.update({ selected, selectedId });
  }

  selectedItem(): MaterialMeta | null {
    return this.listing().items[this.selectedIndex()] ?? null;
  }

  /** The item that x and m act on: the open one, else the selected row. */
  target(): MaterialMeta | null {
    return this.state.get().open?.meta ?? this.selectedItem();
  }

  // ── Showing the pane ──────────────────────────────────────────

  /** The list, with the keyboard in the panel. */
  async showList(): Promise<void> {
    if (this.refusedBusy()) return;
    await this.session.sendBody();
    this.state.update({ open: null });
    this.shell.view.update({ paneSlot: "panel", panelFocus: true });
    void this.refresh();
  }

  close(): void {
    this.closeOpen();
    this.state.update({ open: null });
    const v = this.shell.view.get();
    this.shell.view.update({ paneSlot: "none", panelFocus: false });
    if (v.writing) this.writer?.editor.focus();
  }

  /** Back to the list; a discussion left there keeps its process, so an answer under way is not lost. */
  back(): void {
    this.nextSeq();
    this.state.update({ open: null });
  }

  /** Closing the panel stops the open discussion's process; errors do not matter then. */
  private closeOpen(): void {
    const open = this.state.get().open;
    if (open?.kind === "discussion") this.shell.invoke("discussion_close", { id: open.meta.id }).catch(() => {});
  }

  // ── Opening an item ───────────────────────────────────────────

  async openItem(meta: MaterialMeta): Promise<void> {
    if (this.refusedBusy()) return;
    const seq = this.nextSeq();
    // Back in the list, the selection is on the item just read.
    this.state.update({ selectedId: meta.id });
    if (meta.kind === "discussion") {
      this.state.update({ open: { kind: "discussion", meta, file: null, talk: { ...IDLE_TALK, draft: this.drafts.get(meta.id) } } });
      try {
        await this.shell.invoke("discussion_resume", { id: meta.id });
        if (!this.isCurrent(seq)) return;
        this.patchTalk(meta.id, { live: true });
        const file = await this.shell.invoke("discussion_get", { id: meta.id });
        if (!this.isCurrent(seq)) return;
        this.patchDiscussion(meta.id, (o) => ({ ...o, file }));
      } catch (err) {
        if (this.isCurrent(seq)) this.failed(err);
      }
      return;
    }
    this.state.update({ open: { kind: "material", meta, file: null } });
    try {
      const file = await this.shell.invoke("material_get", { id: meta.id });
      if (!this.isCurrent(seq)) return;
      this.state.update({ open: { kind: "material", meta, file: this.withUnsaved(file) } });
    } catch (err) {
      if (this.isCurrent(seq)) this.failed(err);
    }
  }

  /** Field edits that have not reached the file yet are laid over it. */
  private withUnsaved(file: MaterialFile): MaterialFile {
    const unsaved = this.session.materials.recoverable().find((r) => r.id === file.id);
    return unsaved ? { ...file, ...unsaved.fields } : file;
  }

  /** Shows a discussion in the reader, live, e.g. just started. */
  showDiscussion(meta: MaterialMeta, file: DiscussionFile): void {
    const talk: TalkState = { ...IDLE_TALK, live: true, draft: this.drafts.get(meta.id) };
    this.state.update({ open: { kind: "discussion", meta, file, talk }, selectedId: meta.id });
    this.shell.view.update({ paneSlot: "panel", panelFocus: true });
  }

  patchDiscussion(id: string, change: (o: Extract<OpenItem, { kind: "discussion" }>) => OpenItem): void {
    const open = this.state.get().open;
    if (open?.kind === "discussion" && open.meta.id === id) this.state.update({ open: change(open) });
  }

  patchTalk(id: string, patch: Partial<TalkState>): void {
    this.patchDiscussion(id, (o) => ({ ...o, talk: { ...o.talk, ...patch } }));
  }

  addTurn(id: string, turn: Turn): void {
    this.patchDiscussion(id, (o) => (o.file ? { ...o, file: { ...o.file, turns: [...o.file.turns, turn] } } : o));
  }

  focusInput(): void {
    this.shell.view.update({ panelFocus: true });
    this.state.update({ inputRev: this.state.get().inputRev + 1 });
  }

  // ── Material fields ───────────────────────────────────────────

  /** Saves a source or note field when its trimmed value changed. */
  saveField(field: keyof MaterialFields, value: string): void {
    const open = this.state.get().open;
    if (open?.kind !== "material" || !open.file || this.refusedBusy()) return;
    const was = (open.file[field] ?? "").trim();
    const now = value.trim();
    if (now === was) return;
    this.state.update({ open: { ...open, file: { ...open.file, [field]: now } } });
    void this.session.editMaterial(open.meta.id, { [field]: now });
  }

  // ── Deleting and moving ───────────────────────────────────────

  askDelete(): void {
    const item = this.target();
    if (!item || this.refusedBusy()) return;
    const label = [item.anchorTitle, chipLabel(item), item.title || t("tree.untitled")].filter((p) => p !== "").join(" · ");
    const close = () => this.shell.closeOverlay();
    this.shell.openOverlay({
      kind: "confirm-material",
      title: t("confirm.material.title", { label }),
      hint: t("confirm.material.hint"),
      options: [
        { id: "yes", label: t("confirm.material.yes"), hotkey: "x" },
        { id: "no", label: t("confirm.material.no"), hotkey: "n" },
      ],
      highlighted: 1,
      disabled: false,
      onPick: (id) => {
        close();
        if (id === "yes") void this.remove(item);
      },
      onCancel: close,
    });
  }

  private async remove(item: MaterialMeta): Promise<void> {
    try {
      if (item.kind === "discussion") await this.shell.invoke("discussion_delete", { id: item.id });
      else await this.shell.invoke("material_delete", { id: item.id });
    } catch (err) {
      this.failed(err);
      return;
    }
    this.session.materials.drop(item.id);
    if (this.state.get().open?.meta.id === item.id) {
      this.nextSeq();
      this.state.update({ open: null });
    }
    await this.refresh();
    this.shell.notice(t("mat.deleted"));
  }

  /** Asks for the node to move the open or selected item to. */
  askMove(): void {
    const item = this.target();
    if (!item || this.refusedBusy()) return;
    this.moving = item;
    this.palette.open("", "reanchor");
  }

  async moveTo(anchor: string): Promise<void> {
    const item = this.moving ?? this.target();
    this.moving = null;
    if (!item || this.refusedBusy()) return;
    const seq = this.nextSeq();
    try {
      const moved =
        item.kind === "discussion"
          ? await this.shell.invoke("discussion_reanchor", { id: item.id, anchor })
          : await this.shell.invoke("material_reanchor", { id: item.id, anchor });
      const open = this.state.get().open;
      if (this.isCurrent(seq) && open?.meta.id === item.id) {
        const meta = { ...open.meta, anchor: moved.anchor, anchorTitle: moved.anchorTitle };
        this.state.update({ open: open.kind === "discussion" ? { ...open, meta } : { ...open, meta } });
      }
      await this.refresh();
      const title = this.listTree().titleOf(moved.anchor) ?? moved.anchorTitle;
      this.shell.notice(item.kind === "discussion" ? t("discuss.reanchored", { title }) : t("mat.reanchored", { kind: chipLabel(item), title }));
    } catch (err) {
      this.failed(err);
    }
  }
}
