// The outline's interface state (zoom root, mark stack) and the structural
// commands: their front-end guards, prompts and confirmations, the verb gate,
// and installing what the back end answers. Nothing here draws.
import type { SnapshotAnswer, Verb } from "../bridge/types";
import { ROOT_ID, survives } from "../doc/snapshot";
import { activeLang, t, tError } from "../i18n/active";
import { isConflictSignal, undoErrorText } from "../i18n/errors";
import type { TextKey } from "../i18n/zh";
import type { Shell } from "../frame/controller";
import { Store } from "../state/store";
import { backlinks, GROUP_TEXT } from "./backlinks";
import { type AnchorCount } from "./labels";
import { displayTitle } from "../doc/titles";
import { navigate, type NavMove } from "./nav";
import { moveRefused, restoreRefused } from "./targets";
import { inGraveyard, subtreeHasRole, treeOf, type TreeIndex } from "./tree";

export interface OutlineView {
  readonly zoom: string | null;
  readonly marks: readonly string[];
}

export type TitledVerb = "add" | "add_before" | "child" | "wrap" | "rename";
export type PlainVerb = "merge" | "promote" | "demote" | "aside" | "rel" | "epi" | "status";

const PROMPT_TITLE: Readonly<Record<TitledVerb, TextKey>> = {
  add: "prompt.addTitle",
  add_before: "prompt.add-beforeTitle",
  child: "prompt.childTitle",
  wrap: "prompt.wrapTitle",
  rename: "prompt.renameTitle",
};

const NO_ANCHORS: AnchorCount = { count: 0, live: false };
const FAILURE_MS = 8000;

/**
 * Where the focus stays when a node leaves: its next sibling, else the
 * previous one, else its parent. The graveyard itself is no place to land.
 */
export function neighbourOf(tree: TreeIndex, id: string): string | undefined {
  const next = tree.next(id);
  if (next !== undefined && next !== tree.grave) return next;
  return tree.prev(id) ?? tree.up(id);
}

/** What the outline asks of the parts around it, handed over when it is made. */
export interface OutlineHooks {
  /** Opens a node in the writing pane (at a text offset when given). */
  openInEditor(id: string, at?: number): void;
  /** Materials and discussions anchored at a node. */
  anchored(id: string): AnchorCount;
  /** Materials and discussions anchored anywhere in a subtree. */
  anchoredIn(id: string): number;
}

export class Outline {
  readonly state = new Store<OutlineView>({ zoom: null, marks: [] });
  private epoch: number | null = null;
  private readonly hooks: OutlineHooks;

  /** Without hooks (no writing pane, no side panel) write mode is only a look and nothing is anchored. */
  constructor(readonly shell: Shell, hooks: Partial<OutlineHooks> = {}) {
    this.hooks = {
      openInEditor: () => shell.view.update({ writing: true }),
      anchored: () => NO_ANCHORS,
      anchoredIn: () => 0,
      ...hooks,
    };
    shell.session.subscribe(() => this.afterInstall());
  }

  anchored(id: string): AnchorCount {
    return this.hooks.anchored(id);
  }

  get session() {
    return this.shell.session;
  }

  tree(): TreeIndex | null {
    const index = this.session.index;
    return index ? treeOf(index) : null;
  }

  get focus(): string {
    return this.session.focus;
  }

  get columns(): boolean {
    return this.shell.view.get().structView === "columns";
  }

  /** A new document (or a reload) starts without zoom and marks; a vanished zoom root unzooms. */
  private afterInstall(): void {
    const epoch = this.session.epoch;
    const { zoom, marks } = this.state.get();
    if (epoch !== this.epoch) {
      this.epoch = epoch;
      if (zoom !== null || marks.length > 0) this.state.set({ zoom: null, marks: [] });
      return;
    }
    if (zoom !== null && !this.session.index?.byId.has(zoom)) this.state.update({ zoom: null });
  }

  // ── Navigation ────────────────────────────────────────────────

  nav(move: NavMove): void {
    const tree = this.tree();
    if (!tree) return;
    const to = navigate(tree, { focus: this.focus, zoom: this.state.get().zoom, columns: this.columns }, move);
    if (to !== undefined) this.session.setFocus(to);
  }

  /** Focuses a node; one outside the zoomed subtree clears the zoom. */
  goto(id: string): void {
    const tree = this.tree();
    if (!tree?.has(id)) return;
    const zoom = this.state.get().zoom;
    if (zoom !== null && !tree.within(id, zoom)) this.state.update({ zoom: null });
    this.session.setFocus(id);
  }

  zoomIn(): void {
    if (this.focus !== ROOT_ID) this.state.update({ zoom: this.focus });
  }

  unzoom(): void {
    this.state.update({ zoom: null });
  }

  push(): void {
    this.state.update({ marks: [...this.state.get().marks, this.focus] });
  }

  pop(): void {
    const marks = this.state.get().marks;
    const top = marks.at(-1);
    if (top === undefined) return;
    this.state.update({ marks: marks.slice(0, -1) });
    if (this.tree()?.has(top)) this.goto(top);
  }

  toggleColumns(): void {
    const structView = this.columns ? "outline" : "columns";
    this.shell.settings.structView = structView;
    this.shell.view.update({ structView });
  }

  /** Write mode on a node (at a text offset when given), except inside the graveyard, which is read-only. */
  enterWrite(id = this.focus, at?: number): void {
    const s = this.session;
    if (s.index?.snapshot.outlineOnly) {
      // A book's text is still on its way: write mode opens once it is in.
      const gen = s.docGen;
      void s.queue.idle().then(() => {
        if (s.docGen === gen && s.index && !s.index.snapshot.outlineOnly) this.enterWrite(id, at);
      });
      return;
    }
    const tree = this.tree();
    if (!tree?.has(id)) return;
    if (id === tree.grave || inGraveyard(tree, id)) {
      this.shell.notice(t("notice.graveyardReadonly"));
      return;
    }
    this.goto(id);
    this.hooks.openInEditor(id, at);
  }

  // ── Structural commands ───────────────────────────────────────

  private refuse(key: TextKey): void {
    this.shell.notice(t(key), FAILURE_MS);
  }

  private busy(): boolean {
    if (!this.session.queue.busy) return false;
    this.shell.notice(t("notice.transitionBusy"));
    return true;
  }

  /** After the back end answered: install, follow its focus, count the edit, save soon. */
  private landed(snapshot: SnapshotAnswer, focus: string | null): void {
    const s = this.session;
    s.install(snapshot);
    if (focus !== null) s.setFocus(focus);
    s.countEdit();
    s.markChanged();
  }

  private failed(err: unknown): void {
    this.shell.notice(tError(err), FAILURE_MS);
    if (isConflictSignal(err)) this.session.conflictSignalled();
  }

  /** Sends one verb; answers whether it landed. Renames skip the verb gate. */
  async apply(verb: Verb): Promise<boolean> {
    const s = this.session;
    if (this.busy()) return false;
    if (verb.kind !== "rename" && !(await s.verbGate())) return false;
    const run = s.queue.guard(() => s.invoke("verb_apply", { verb, epoch: s.epoch }), () => this.busy());
    if (!run) return false;
    try {
      const result = await run;
      this.landed(result.snapshot, result.focus);
      return true;
    } catch (err) {
      this.failed(err);
      return false;
    }
  }

  /** add, add-before, child, wrap and rename ask for a title first; the prompt closes only on success. */
  askTitle(kind: TitledVerb): void {
    const tree = this.tree();
    const node = tree?.node(this.focus);
    if (!tree || !node) return;
    if ((kind === "add" || kind === "add_before") && node.id === ROOT_ID) {
      this.shell.notice(t("notice.rootNoSiblings"));
      return;
    }
    const id = node.id;
    this.shell.openOverlay({
      kind: "prompt",
      title: t(PROMPT_TITLE[kind]),
      value: kind === "rename" ? node.title : "",
      allowEmpty: kind !== "wrap" && kind !== "rename",
      busy: false,
      onConfirm: (title) => this.apply({ kind, node: id, title }),
    });
  }

  plain(kind: PlainVerb): Promise<boolean> {
    const tree = this.tree();
    if (!tree) return Promise.resolve(false);
    const id = this.focus;
    if (kind === "merge") {
      const next = tree.next(id);
      if (tree.node(id)?.role !== undefined || (next !== undefined && subtreeHasRole(tree, next))) {
        this.refuse("error.role-node-fixed");
        return Promise.resolve(false);
      }
    }
    return this.apply({ kind, node: id });
  }

  move(target: string): Promise<boolean> {
    const tree = this.tree();
    if (!tree) return Promise.resolve(false);
    const id = this.focus;
    if (moveRefused(tree, id)) {
      this.refuse("error.role-node-fixed");
      return Promise.resolve(false);
    }
    const node = tree.node(id);
    // Into the graveyard by another road: the same question d d asks.
    if (node && (target === tree.grave || inGraveyard(tree, target))) {
      return new Promise((resolve) =>
        this.confirmGraveyard(
          node,
          () => void this.apply({ kind: "move", node: id, parent: target }).then(resolve),
          () => resolve(false),
        ),
      );
    }
    return this.apply({ kind: "move", node: id, parent: target });
  }

  restore(target: string): Promise<boolean> {
    const tree = this.tree();
    if (!tree) return Promise.resolve(false);
    if (restoreRefused(tree, this.focus, target)) {
      this.refuse("error.role-node-fixed");
      return Promise.resolve(false);
    }
    return this.apply({ kind: "move", node: this.focus, parent: target });
  }

  /** d d: to the graveyard after a confirmation; inside it, a permanent delete instead. */
  graveyard(): void {
    const tree = this.tree();
    const id = this.focus;
    const node = tree?.node(id);
    if (!tree || !node || id === ROOT_ID) return;
    if (subtreeHasRole(tree, id)) return this.refuse("error.role-node-fixed");
    if (inGraveyard(tree, id)) return this.confirmDelete();
    this.confirmGraveyard(node, () => this.toGraveyard(id));
  }

  /** The one question before a section goes to the graveyard, whichever road it takes. */
  private confirmGraveyard(node: Parameters<typeof displayTitle>[0], run: () => void, cancelled?: () => void): void {
    this.confirm({
      title: t("confirm.graveyard.title", { title: displayTitle(node) }),
      hint: t("confirm.graveyard.hint"),
      yes: t("confirm.graveyard.yes"),
      no: t("confirm.graveyard.no"),
      yesFirst: true,
      run,
      ...(cancelled ? { cancelled } : {}),
    });
  }

  confirmDelete(): void {
    const tree = this.tree();
    const id = this.focus;
    const node = tree?.node(id);
    if (!tree || !node || id === ROOT_ID) return;
    if (subtreeHasRole(tree, id)) return this.refuse("error.role-node-fixed");
    const n = this.hooks.anchoredIn(id);
    this.confirm({
      title: t("confirm.delete.title", { title: displayTitle(node) }),
      hint: n > 0 ? t("confirm.delete.orphans", { n }) : t("confirm.delete.hint"),
      yes: t("confirm.delete.yes"),
      no: t("confirm.delete.no"),
      yesFirst: false,
      run: () => void this.apply({ kind: "delete", node: id }),
    });
  }

  private confirm(c: { title: string; hint: string; yes: string; no: string; yesFirst: boolean; run: () => void; cancelled?: () => void }): void {
    const close = () => this.shell.closeOverlay();
    this.shell.openOverlay({
      kind: "confirm",
      title: c.title,
      hint: c.hint,
      options: [
        { id: "yes", label: c.yes, hotkey: "d" },
        { id: "no", label: c.no, hotkey: "n" },
      ],
      highlighted: c.yesFirst ? 0 : 1,
      disabled: false,
      onPick: (choice) => {
        close();
        if (choice === "yes") c.run();
        else c.cancelled?.();
      },
      onCancel: () => {
        close();
        c.cancelled?.();
      },
    });
  }

  private async toGraveyard(id: string): Promise<void> {
    const s = this.session;
    if (this.busy() || !(await s.verbGate())) return;
    const before = this.tree();
    const stay = before ? neighbourOf(before, id) : undefined;
    const run = s.queue.guard(() => s.invoke("node_graveyard", { id, epoch: s.epoch }), () => this.busy());
    if (!run) return;
    try {
      const result = await run;
      // The back end's focus is the moved node, now read-only in the graveyard:
      // the writer stays where the section was, as after a delete.
      const focus = stay !== undefined && survives(s.index, result.snapshot, stay) ? stay : result.focus;
      this.landed(result.snapshot, focus);
      this.shell.notice(t("notice.graveyarded"));
    } catch (err) {
      this.failed(err);
    }
  }

  async undoRedo(which: "undo" | "redo"): Promise<void> {
    const s = this.session;
    if (this.busy() || !(await s.verbGate())) return;
    const command = which === "undo" ? "doc_undo" : "doc_redo";
    const run = s.queue.guard(() => s.invoke(command, { epoch: s.epoch }), () => this.busy());
    if (!run) return;
    try {
      this.landed(await run, null);
    } catch (err) {
      this.shell.notice(undoErrorText(activeLang(), err, which), FAILURE_MS);
      if (isConflictSignal(err)) s.conflictSignalled();
    }
  }

  /** The nodes linking here, grouped; Enter opens one in write mode. */
  showBacklinks(): void {
    const tree = this.tree();
    const node = tree?.node(this.focus);
    if (!tree || !node) return;
    const links = backlinks(tree.doc.snapshot.edges, node.id).filter((b) => tree.has(b.from));
    const close = () => this.shell.closeOverlay();
    this.shell.openOverlay({
      kind: "backlinks",
      title: t("backlinks.title", { title: displayTitle(node) }),
      hint: links.length === 0 ? t("backlinks.empty") : t("chooser.hint"),
      options: links.map((b, i) => ({
        id: `${i}:${b.from}`,
        label: `${t(GROUP_TEXT[b.group])} · ${displayTitle(tree.node(b.from) ?? node)}`,
      })),
      highlighted: 0,
      disabled: false,
      onPick: (choice) => {
        close();
        this.enterWrite(choice.slice(choice.indexOf(":") + 1));
      },
      onCancel: close,
    });
  }
}
